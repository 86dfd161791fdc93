/*
 * Runs the tracker against real git repositories in temporary folders. A typical test commits a
 * starting state, records a baseline and then changes files, so that commits, line counts and
 * per-file diffs have something to be measured from; the source detection and the numstat parser
 * are fed literal strings instead. Results are cached, so a test that needs fresh ones clears the
 * caches or moves a hand-driven clock. The refresh tests publish into the process-wide session
 * through the main queue, and therefore clear that session first and pump the queue before reading
 * it.
 */
#include "tracking/git_diff_tracker.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/git_runner.h"
#include "platform/main_queue.h"
#include "test_support.h"
#include "tracking/session_state.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Returns the whole log, including what earlier tests wrote. Tests that need their own lines keep
// the text from before and skip it with substr(before.size()).
std::string logText() { return test::readFile(DebugLogSink::shared().path()); }

// The search moves on by one character, not by the length of the match, so overlapping matches
// count too: "aa" occurs twice in "aaa".
size_t occurrences(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// Posts a marker behind whatever is already queued and pumps the loop until it has run. Tasks that
// those queued ones post in turn land behind the marker, so waiting for them takes a second call.
void applyQueued() {
    bool done = false;
    MainQueue::post([&] { done = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }));
}

// A real repository in a temporary folder. A fresh machine has no git identity, so the
// author and committer come from the environment.
class GitRepo {
  public:
    // Passing false leaves HEAD naming a branch that has no commit yet, a state in which HEAD
    // cannot be resolved.
    explicit GitRepo(bool withInitialCommit = true) {
        ::setenv("GIT_AUTHOR_NAME", "Vantry Test", 1);
        ::setenv("GIT_AUTHOR_EMAIL", "test@vantry.invalid", 1);
        ::setenv("GIT_COMMITTER_NAME", "Vantry Test", 1);
        ::setenv("GIT_COMMITTER_EMAIL", "test@vantry.invalid", 1);
        // The -c setting applies to this one command, so the branch name does not depend on the
        // configuration of the machine.
        git({"-c", "init.defaultBranch=main", "init", "-q"});
        if (withInitialCommit) {
            write("README.md", "# demo\n");
            commitAll("Initial commit");
        }
    }

    std::string path() const { return dir_.path().string(); }
    void write(const std::string& file, const std::string& text) {
        test::writeFile(dir_ / file, text);
    }

    // A failing command marks the test as failed but does not end it, and its output is returned
    // either way. The list must not be empty, since the failure message reads its first element.
    std::string git(const std::vector<std::string>& arguments) {
        auto result = GitRunner::run(arguments, path());
        EXPECT_EQ(result.exitStatus, 0) << arguments.front() << ": " << result.combinedText();
        return result.combinedText();
    }

    // -A stages new, changed and deleted files alike. git commit exits with an error when nothing
    // is staged, so the caller must have changed something first.
    void commitAll(const std::string& message) {
        git({"add", "-A"});
        git({"commit", "-q", "-m", message});
    }

    // git ends the hash with a newline, which would spoil comparisons. If there is none, find
    // returns npos and substr keeps the whole text.
    std::string head() {
        std::string text = git({"rev-parse", "HEAD"});
        return text.substr(0, text.find('\n'));
    }

  private:
    test::TempDir dir_;
};

// A clock the test moves by hand.
struct ManualClock {
    // Atomic, so that the test can move the clock while the tracker reads it on another thread.
    std::atomic<std::chrono::steady_clock::duration> offset{};
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // The lambda keeps a pointer to this clock, so declare the clock before the tracker; locals
    // are destroyed in reverse order, and the clock then outlives its user. Time stands still
    // unless offset is changed.
    GitDiffTracker::Options options() {
        return {.now = [this] { return start + offset.load(); }};
    }
};

// Keeps the order and any duplicates, so comparing the result also checks the sequence of the
// changes.
std::vector<std::string> paths(const std::vector<FileChange>& changes) {
    std::vector<std::string> result;
    for (const auto& change : changes) result.push_back(change.path);
    return result;
}

class GitDiffTrackerTest : public testing::Test {
  protected:
    // The test thread pumps the main loop itself, so it has to count as the main thread for
    // callbacks delivered through the queue.
    void SetUp() override { MainQueue::adoptCurrentThreadAsMain(); }
};

// ---- baseline ----

TEST_F(GitDiffTrackerTest, RecordsHeadAsTheBaseline) {
    GitRepo repo;
    auto tracker = GitDiffTracker::create();
    const auto baseline = tracker->recordBaseline(repo.path());
    ASSERT_TRUE(baseline);
    EXPECT_EQ(baseline->commitHash, repo.head());
    EXPECT_EQ(baseline->projectPath, repo.path());
    EXPECT_EQ(tracker->baseline()->commitHash, repo.head());
    // Without an argument the project given to recordBaseline is used; the next test passes the
    // folder explicitly.
    EXPECT_EQ(tracker->getCurrentHead(), repo.head());
    EXPECT_NE(logText().find("[GitDiffTracker] Baseline recorded: " + repo.head()),
              std::string::npos);
}

TEST_F(GitDiffTrackerTest, ARepositoryWithoutACommitHasNoBaseline) {
    GitRepo repo(false);
    repo.write("src/App.tsx", "export {}\n");
    auto tracker = GitDiffTracker::create();
    const std::string before = logText();

    EXPECT_FALSE(tracker->recordBaseline(repo.path()));
    EXPECT_FALSE(tracker->baseline());
    EXPECT_FALSE(tracker->getCurrentHead(repo.path()));
    // The project path is remembered even though recording the baseline failed, so the two must
    // not be taken as set together.
    EXPECT_EQ(tracker->projectPath(), repo.path());
    EXPECT_NE(logText().substr(before.size()).find("[GitDiffTracker] Failed to get HEAD"),
              std::string::npos);
    // Without a commit to compare with, the queries answer with nothing and raise no error, even
    // though src/App.tsx lies in the folder.
    EXPECT_TRUE(tracker->getCommitsSinceBaseline().empty());
    EXPECT_FALSE(tracker->getDiff("src/App.tsx"));
    EXPECT_TRUE(tracker->getUncommittedChanges().empty());
}

TEST_F(GitDiffTrackerTest, FoldersThatAreNotRepositoriesHaveNoBaseline) {
    test::TempDir plain;
    test::TempDir worktree;  // a linked worktree's ".git" is a file
    test::writeFile(worktree / ".git", "gitdir: /nowhere\n");

    // An empty folder and one whose .git is a file must behave the same: no baseline, a logged
    // refusal, and queries that return nothing.
    for (const auto* dir : {&plain, &worktree}) {
        const std::string folder = dir->path().string();
        EXPECT_FALSE(GitDiffTracker::isGitRepository(folder));
        auto tracker = GitDiffTracker::create();
        const std::string before = logText();
        EXPECT_FALSE(tracker->recordBaseline(folder));
        EXPECT_EQ(tracker->projectPath(), folder);
        EXPECT_NE(
            logText().substr(before.size()).find("[GitDiffTracker] Not a git repo: " + folder),
            std::string::npos);
        EXPECT_TRUE(tracker->getCommitsSinceBaseline().empty());
        EXPECT_FALSE(tracker->getDiff("a.txt"));
    }
}

// ---- commits ----

TEST_F(GitDiffTrackerTest, ListsCommitsSinceTheBaselineNewestFirst) {
    GitRepo repo;
    auto tracker = GitDiffTracker::create();
    tracker->recordBaseline(repo.path());
    EXPECT_TRUE(tracker->getCommitsSinceBaseline().empty());

    repo.write("a.txt", "a\n");
    ::setenv("GIT_AUTHOR_DATE", "2024-03-05T10:20:30+01:00", 1);
    // Only the author date is pinned, for this one commit; the committer date remains the current
    // time. The timestamp check below therefore proves that the author date is the one being read.
    repo.commitAll("Add a via Claude");
    ::unsetenv("GIT_AUTHOR_DATE");
    const std::string first = repo.head();
    repo.write("b.txt", "b\n");
    repo.commitAll("fix: pipes | in | subject");
    const std::string second = repo.head();

    const auto commits = tracker->getCommitsSinceBaseline();
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0].hash, second);
    EXPECT_EQ(commits[0].message, "fix: pipes ");  // the later fields shift
    EXPECT_EQ(commits[1].hash, first);
    EXPECT_EQ(commits[1].shortHash, first.substr(0, 7));
    EXPECT_EQ(commits[1].message, "Add a via Claude");
    EXPECT_EQ(commits[1].author, "Vantry Test");
    // 10:20:30 at an offset of +01:00 is 09:20:30 UTC, which on 5 March 2024 is 1709630430 seconds
    // after the epoch.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(commits[1].timestamp), 1709630430);
    EXPECT_TRUE(commits[1].files.empty());
}

struct SourceCase {
    const char* message;
    ChangeSource source;
};

TEST(DetectSource, JudgesTheMessageCaseInsensitively) {
    // The third row contains words of both kinds and must come out as terminal, so the terminal
    // words take precedence. The letters "ai" count only with a colon behind them, which leaves
    // the seventh row unknown.
    const SourceCase cases[] = {
        {"Generated with CLAUDE", ChangeSource::terminal},
        {"anthropic agent tweak", ChangeSource::terminal},
        {"Claude and Copilot together", ChangeSource::terminal},
        {"Copilot suggestion", ChangeSource::external},
        {"AI: tidy imports", ChangeSource::external},
        {"wrote it with openai: a test", ChangeSource::external},  // "ai:" ends a longer word
        {"Fix the AI button", ChangeSource::unknown},
        {"", ChangeSource::unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GitDiffTracker::detectSource(c.message), c.source) << c.message;
    }
}

// ---- numstat ----

TEST(ParseNumstat, ReadsCountsAndKeepsGitOrder) {
    using namespace std::string_literals;
    // Records end in NUL bytes, so the s suffix is needed to keep the text beyond the first one.
    // The literal is broken before "1\t2" because \0 followed directly by a digit would be read as
    // a longer octal escape. The empty record, the one without tabs and the one with two fields
    // are skipped. An empty path announces a rename and takes the next two records as the old and
    // new name.
    const auto changes = GitDiffTracker::parseNumstat(
        "3\t1\tsrc/a.ts\0-\t-\tlogo.png\0\0no tabs here\0"
        "1\t2\0"
        "0\t0\t\0old.txt\0new.txt\0"
        "x\t4\tf\0"s);
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(paths(changes),
              (std::vector<std::string>{"src/a.ts", "logo.png", "old.txt => new.txt", "f"}));
    EXPECT_EQ(changes[0].added, 3);
    EXPECT_EQ(changes[0].removed, 1);
    // git prints dashes in place of line counts for a binary file, and they become 0. The x in the
    // last record is no number either: it also becomes 0, while the valid 4 beside it is kept.
    EXPECT_EQ(changes[1].added, 0);
    EXPECT_EQ(changes[1].removed, 0);
    EXPECT_EQ(changes[3].added, 0);
    EXPECT_EQ(changes[3].removed, 4);
    EXPECT_NE(changes[0].id, changes[1].id);
}

TEST_F(GitDiffTrackerTest, UncommittedChangesCoverBinaryFilesAndRenames) {
    GitRepo repo;
    repo.write("a.txt", "a\n");
    // The length is given explicitly because the data starts with a NUL byte, at which a plain
    // string literal would end.
    repo.write("logo.bin", std::string("\x00\x01\x02", 3));
    repo.write("old.txt", "one\ntwo\nthree\nfour\nfive\n");
    repo.commitAll("files");
    repo.write("a.txt", "b\nc\n");
    repo.write("logo.bin", std::string("\x00\x05", 2));
    repo.git({"mv", "old.txt", "new.txt"});

    auto tracker = GitDiffTracker::create();
    tracker->recordBaseline(repo.path());
    const auto changes = tracker->getUncommittedChanges();
    ASSERT_EQ(changes.size(), 3u) << repo.git({"diff", "--numstat", "HEAD"});
    EXPECT_EQ(paths(changes),
              (std::vector<std::string>{"a.txt", "logo.bin", "old.txt => new.txt"}));
    // One line was replaced by two, hence 2 added and 1 removed. The binary file has no line
    // counts, and the renamed file kept its content, so both show 0 and 0.
    EXPECT_EQ(std::make_pair(changes[0].added, changes[0].removed), std::make_pair(2, 1));
    EXPECT_EQ(std::make_pair(changes[1].added, changes[1].removed), std::make_pair(0, 0));
    EXPECT_EQ(std::make_pair(changes[2].added, changes[2].removed), std::make_pair(0, 0));
}

TEST_F(GitDiffTrackerTest, NumstatIsReusedForTwoSeconds) {
    GitRepo repo;
    repo.write("a.txt", "a\n");
    repo.write("b.txt", "b\n");
    repo.commitAll("files");
    ManualClock clock;
    auto tracker = GitDiffTracker::create(clock.options());
    tracker->recordBaseline(repo.path());

    repo.write("a.txt", "a2\n");
    EXPECT_EQ(paths(tracker->getUncommittedChanges()), std::vector<std::string>{"a.txt"});

    // git would now report b.txt too; only a run of git can see it.
    repo.write("b.txt", "b2\n");
    clock.offset = 1s;
    // b.txt has changed on disk but is missing from the answer, which shows that the stored list
    // was used.
    EXPECT_EQ(paths(tracker->getUncommittedChanges()), std::vector<std::string>{"a.txt"});
    clock.offset = 1999ms;
    EXPECT_EQ(paths(tracker->getUncommittedChanges()), std::vector<std::string>{"a.txt"});
    // The limit is exact: 1999 ms still gets the stored list and 2 s does not. The age runs from
    // the first call, since the reads at 1 s and 1999 ms did not extend it.
    clock.offset = 2s;
    EXPECT_EQ(paths(tracker->getUncommittedChanges()),
              (std::vector<std::string>{"a.txt", "b.txt"}));

    // Cleared caches run git at once.
    repo.write("c.txt", "new\n");
    // git diff leaves out untracked files, so c.txt has to be staged before it can be listed at
    // all.
    repo.git({"add", "c.txt"});
    EXPECT_EQ(tracker->getUncommittedChanges().size(), 2u);
    tracker->clearCaches();
    EXPECT_EQ(paths(tracker->getUncommittedChanges()),
              (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

// ---- per-file diffs ----

TEST_F(GitDiffTrackerTest, PerFileDiffKeepsLinesThatLookLikeHeaders) {
    GitRepo repo;
    // Removing the second line of this file gives the diff line "---accent: red;", and adding
    // "++count;" to the script gives "+++count;". Both begin like the file headers of a diff, so a
    // parser that drops lines by these prefixes would lose them; the position within a hunk has to
    // decide.
    repo.write("theme.css", ":root {\n--accent: red;\n}\n");
    repo.write("counter.js", "let count = 0;\n");
    repo.write("quiet.txt", "same\n");
    repo.commitAll("files");
    auto tracker = GitDiffTracker::create();
    tracker->recordBaseline(repo.path());

    repo.write("theme.css", ":root {\n}\n");
    repo.write("counter.js", "let count = 0;\n++count;\n");

    const auto css = tracker->getDiff("theme.css");
    ASSERT_TRUE(css);
    EXPECT_TRUE(css->added.empty());
    EXPECT_EQ(css->removed, std::vector<std::string>{"--accent: red;"});
    const auto js = tracker->getDiff("counter.js");
    ASSERT_TRUE(js);
    EXPECT_EQ(js->added, std::vector<std::string>{"++count;"});
    EXPECT_TRUE(js->removed.empty());

    // The display parser agrees on the whole diff.
    const auto lines = UnifiedDiffParser::parseUnifiedDiff(
        GitDiffTracker::runGit({"diff", "HEAD"}, repo.path()).outputText());
    const auto removed = std::find_if(lines.begin(), lines.end(), [](const DiffLine& line) {
        return line.type == DiffLineType::removed;
    });
    ASSERT_NE(removed, lines.end());
    EXPECT_EQ(removed->content, "--accent: red;");
    EXPECT_EQ(removed->oldLineNumber, 2);

    // An unchanged file has no diff, and that is not cached: once it changes, git sees it.
    EXPECT_FALSE(tracker->getDiff("quiet.txt"));
    repo.write("quiet.txt", "louder\n");
    const auto quiet = tracker->getDiff("quiet.txt");
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->added, std::vector<std::string>{"louder"});
}

TEST_F(GitDiffTrackerTest, PerFileDiffsAreCachedUntilCleared) {
    GitRepo repo;
    repo.write("a.txt", "one\n");
    repo.commitAll("a");
    auto tracker = GitDiffTracker::create();
    tracker->recordBaseline(repo.path());

    // cachedDiff only looks into the cache; it finds nothing until getDiff has stored a result for
    // the file.
    EXPECT_FALSE(tracker->cachedDiff("a.txt"));
    repo.write("a.txt", "two\n");
    ASSERT_TRUE(tracker->getDiff("a.txt"));
    repo.write("a.txt", "three\n");
    // The file already says "three", so getting "two" back shows that an entry stays in use
    // however often the file changes, until the caches are cleared.
    EXPECT_EQ(tracker->getDiff("a.txt")->added, std::vector<std::string>{"two"});
    EXPECT_EQ(tracker->cachedDiff("a.txt")->added, std::vector<std::string>{"two"});

    tracker->clearCaches();
    EXPECT_FALSE(tracker->cachedDiff("a.txt"));
    EXPECT_EQ(tracker->getDiff("a.txt")->added, std::vector<std::string>{"three"});

    std::optional<AddedAndRemovedLines> delivered;
    // A file without changes is delivered as an empty optional, so a separate flag is needed to
    // tell that from a callback that has not run yet.
    bool called = false;
    tracker->clearCaches();
    repo.write("a.txt", "four\n");
    // The callback writes to local variables by reference, so the test must wait for it before
    // they go out of scope.
    tracker->getDiffAsync("a.txt", [&](std::optional<AddedAndRemovedLines> diff) {
        EXPECT_TRUE(MainQueue::isMainThread());
        delivered = std::move(diff);
        called = true;
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return called; }));
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->added, std::vector<std::string>{"four"});
    // The removed line is the committed "one", not the "three" seen in between: each diff is taken
    // against the commit and not against the previous result.
    EXPECT_EQ(delivered->removed, std::vector<std::string>{"one"});
}

TEST_F(GitDiffTrackerTest, BytesThatAreNotUtf8CostOnlyThemselves) {
    GitRepo repo;
    repo.write("latin.txt", "caf\xe9\n");
    repo.write("plain.txt", "tea\n");
    repo.commitAll("files");
    auto tracker = GitDiffTracker::create();
    tracker->recordBaseline(repo.path());
    repo.write("latin.txt", "caf\xe9 au lait\n");
    repo.write("plain.txt", "green tea\n");

    EXPECT_EQ(paths(tracker->getUncommittedChanges()),
              (std::vector<std::string>{"latin.txt", "plain.txt"}));
    const auto latin = tracker->getDiff("latin.txt");
    ASSERT_TRUE(latin);
    // A lone \xe9 is not valid UTF-8 and turns into the replacement character U+FFFD, stored as
    // the bytes EF BF BD. The text around it survives.
    EXPECT_EQ(latin->added, std::vector<std::string>{"caf\xef\xbf\xbd au lait"});
    EXPECT_EQ(latin->removed, std::vector<std::string>{"caf\xef\xbf\xbd"});

    const auto lines = UnifiedDiffParser::parseUnifiedDiff(
        GitDiffTracker::runGit({"diff", "HEAD"}, repo.path()).outputText());
    std::vector<std::string> added;
    for (const auto& line : lines) {
        if (line.type == DiffLineType::added) added.push_back(line.content);
    }
    // Here both files share one output, so the bad byte in latin.txt must not cost the lines of
    // plain.txt.
    EXPECT_EQ(added, (std::vector<std::string>{"caf\xef\xbf\xbd au lait", "green tea"}));
}

TEST_F(GitDiffTrackerTest, PathsAreTakenLiterally) {
    GitRepo repo;
    repo.write("app/[id]/page.tsx", "export default function Item() {}\n");
    // git normally reads [id] in a path as a pattern for one character, i or d, so a request for
    // the bracketed folder would also match this one. Only its own line may appear in the result
    // below.
    repo.write("app/i/page.tsx", "export default function I() {}\n");
    repo.commitAll("pages");
    auto tracker = GitDiffTracker::create();
    tracker->recordBaseline(repo.path());
    repo.write("app/[id]/page.tsx", "export default function Item() { return null; }\n");
    repo.write("app/i/page.tsx", "export default function I() { return 1; }\n");

    const auto diff = tracker->getDiff("app/[id]/page.tsx");
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->added,
              std::vector<std::string>{"export default function Item() { return null; }"});
    EXPECT_EQ(diff->removed, std::vector<std::string>{"export default function Item() {}"});
}

// Every name a file can have on disk gets its changed lines, under its own bytes.
TEST_F(GitDiffTrackerTest, EveryFileNameGetsItsDiffExcerpt) {
    // Each name strains a different step: a newline or tab breaks output split by lines or
    // columns, quotes and backslashes are escaped by git in its normal output, the arrows look
    // like a rename, and a leading dash looks like an option. The literal for the name with
    // \xc3\xbc is split because b and e are hex digits and would be drawn into the escape.
    const std::vector<std::string> names = {
        "plain.txt",
        "with space.txt",
        "new\nline.txt",
        "tab\there.txt",
        "say \"hi\".txt",
        "caf\xe9.txt",
        "a -> b.txt",
        "old => new.txt",
        "back\\slash.txt",
        "\xc3\xbc"
        "ber.txt",
        "-dash.txt",
        "app/[id]/page.tsx",
    };
    GitRepo repo;
    for (const auto& name : names) repo.write(name, "before\n");
    repo.commitAll("names");
    auto tracker = GitDiffTracker::create();
    tracker->recordBaseline(repo.path());
    for (const auto& name : names) repo.write(name, "after\n");

    auto listed = paths(tracker->getUncommittedChanges());
    // git's order need not match the order of the names above, so both sides are sorted before
    // they are compared.
    std::sort(listed.begin(), listed.end());
    auto expected = names;
    std::sort(expected.begin(), expected.end());
    // The name with the byte \xe9 must come back unchanged. Diff text may get a replacement
    // character for such a byte, but a path altered that way would no longer find its file.
    EXPECT_EQ(listed, expected);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const auto diff = tracker->getDiff(name);
        ASSERT_TRUE(diff);
        EXPECT_EQ(diff->added, std::vector<std::string>{"after"});
        EXPECT_EQ(diff->removed, std::vector<std::string>{"before"});
    }
}

// ---- refresh ----

// Both refresh tests publish through the process-wide session.
class RefreshTest : public GitDiffTrackerTest {
  protected:
    // The base setup goes first, so that this thread counts as the main one before the queue is
    // pumped. The session is cleared through that queue, hence the wait.
    void SetUp() override {
        GitDiffTrackerTest::SetUp();
        SessionState::shared().clearSession();
        applyQueued();
    }
};

TEST_F(RefreshTest, ARefreshAskedForDuringAnotherRunsOnceAfterIt) {
    GitRepo repo;
    auto tracker = GitDiffTracker::create();
    tracker->recordBaseline(repo.path());
    repo.write("README.md", "# changed\n");
    const std::string before = logText();

    tracker->refreshUncommittedChanges();
    // A save lands while the first refresh runs: the second request must not be lost.
    repo.write("late.txt", "x\n");
    repo.git({"add", "late.txt"});
    // The numstat list is reused for two seconds, so without this the second run could publish the
    // list from before late.txt was staged.
    tracker->clearCaches();
    tracker->refreshUncommittedChanges();
    tracker->refreshUncommittedChanges();
    // The main loop has not been pumped since the first request, and this check relies on the
    // refresh still being open at that point.
    EXPECT_TRUE(tracker->isRefreshing());
    const auto& session = SessionState::shared();
    // Depending on timing the first run may already see late.txt, so a list of two does not prove
    // that the second run is over. The next line waits for that.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return session.uncommittedChanges().size() == 2; }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tracker->isRefreshing(); }));
    // The session applies (and logs) a published list in a task of its own, queued before
    // this point.
    applyQueued();
    EXPECT_EQ(paths(session.uncommittedChanges()),
              (std::vector<std::string>{"README.md", "late.txt"}));
    const std::string during = logText().substr(before.size());
    // Both later requests log that they were skipped, yet together they cause just one further
    // run: with the first, two published lists.
    EXPECT_EQ(occurrences(during, "[GitDiffTracker] Skipping refresh - already in progress"), 2u);
    EXPECT_EQ(occurrences(during, "[SessionState] Updated uncommitted changes: "), 2u)
        << "the two waiting requests run as one";
    // Takes late.txt out of the index again; once the file is deleted too, README.md is the only
    // change left.
    repo.git({"rm", "--cached", "-q", "late.txt"});
    std::filesystem::remove(std::filesystem::path(repo.path()) / "late.txt");
    tracker->clearCaches();
    tracker->refreshUncommittedChanges();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return session.uncommittedChanges().size() == 1; }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tracker->isRefreshing(); }));

    // Once it has finished, the next request runs.
    repo.write("notes.txt", "x\n");
    repo.git({"add", "notes.txt"});
    tracker->clearCaches();
    tracker->refreshUncommittedChanges();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return session.uncommittedChanges().size() == 2; }));
    // Commits carry no files, so none becomes a session change.
    repo.commitAll("Claude: commit everything");
    tracker->clearCaches();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tracker->isRefreshing(); }));
    tracker->refreshUncommittedChanges();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return session.uncommittedChanges().empty(); }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tracker->isRefreshing(); }));
    EXPECT_TRUE(session.sessionChanges().empty());
}

TEST_F(RefreshTest, ARefreshOvertakenByResetPublishesNothing) {
    GitRepo repo;
    auto tracker = GitDiffTracker::create();
    tracker->recordBaseline(repo.path());
    repo.write("README.md", "# changed\n");
    // A recognisable list is put in place first, because a wrongly published result, even an empty
    // one, would overwrite it.
    SessionState::shared().updateUncommittedChanges({FileChange{.path = "sentinel"}});
    applyQueued();
    const std::string before = logText();

    tracker->refreshUncommittedChanges();
    tracker->reset();
    // The flag drops at once, even if the work is still running in the background, so it does not
    // show that the queue is idle.
    EXPECT_FALSE(tracker->isRefreshing());
    EXPECT_FALSE(tracker->projectPath());  // waits for the queue, so the refresh has run
    applyQueued();
    applyQueued();  // and whatever the hand-offs queued in turn

    EXPECT_EQ(paths(SessionState::shared().uncommittedChanges()),
              std::vector<std::string>{"sentinel"});
    EXPECT_FALSE(tracker->baseline());
    // README.md still differs on disk, but after a reset there is no project left to ask about.
    EXPECT_TRUE(tracker->getUncommittedChanges().empty());
    EXPECT_NE(logText().substr(before.size()).find("[GitDiffTracker] Reset"), std::string::npos);
}

}  // namespace
