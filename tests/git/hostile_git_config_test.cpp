// Every git query Vantry makes, run once with an empty global git configuration and once
// with one that changes git's output wherever a user's configuration can: the answers must
// be the same.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "git/git_manager.h"
#include "git_repo.h"
#include "platform/main_queue.h"
#include "test_support.h"
#include "tracking/git_diff_tracker.h"
#include "tracking/unified_diff_parser.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Asks every question of GitManager and GitDiffTracker in the list twice, against repositories
// built once for the suite, and compares the answers as text. SetUpTestSuite points git at a
// global configuration file that is still empty, and the test rewrites that file between the two
// passes. The helpers start an asynchronous query, run the main loop until it answers or kDeadline
// passes, and flatten the result into a string. Both passes see the same repositories, so nothing
// in a query may change them: a difference has to come from the configuration alone.
constexpr auto kDeadline = 30s;

// Each entry bends output that a parser may lean on. Colour set to always puts escape codes even
// into a pipe, noprefix drops the a/ and b/ before paths, an external diff command replaces the
// hunks altogether, and renames = false turns a rename into a deletion and an addition.
const char* const hostileConfiguration = R"([color]
    ui = always
    diff = always
    status = always
[diff]
    external = echo EXTERNAL
    noprefix = true
    mnemonicPrefix = true
    relative = true
    renames = false
[core]
    quotePath = true
    pager = sed s/^/PAGER:/
[log]
    showSignature = true
[status]
    short = true
    branch = true
[pager]
    status = true
    diff = true
)";

// The order of the list is kept, so a changed order counts as a different answer. The project's
// edit of src/App.tsx, one line replaced and one appended, reads "src/App.tsx +2 -1". An empty
// list gives an empty string, which the test does not accept.
std::string describe(const std::vector<ChangedFile>& files) {
    std::ostringstream out;
    for (const auto& file : files)
        out << file.path << " +" << file.added << " -" << file.removed << "\n";
    return out.str();
}

std::string describe(const std::vector<FileChange>& changes) {
    std::ostringstream out;
    for (const auto& change : changes)
        out << change.path << " +" << change.added << " -" << change.removed << "\n";
    return out.str();
}

// A line with no number on one side prints -1 there, which no real line number can be.
std::string describe(const std::vector<DiffLine>& lines) {
    std::ostringstream out;
    for (const auto& line : lines) {
        out << static_cast<int>(line.type) << " " << line.oldLineNumber.value_or(-1) << "/"
            << line.newLineNumber.value_or(-1) << " " << line.content << "\n";
    }
    return out.str();
}

// No diff at all prints "none", so it can't be mistaken for a diff whose two lists are empty,
// which prints nothing.
std::string describe(const std::optional<AddedAndRemovedLines>& diff) {
    if (!diff) return "none";
    std::ostringstream out;
    for (const auto& line : diff->added) out << "+" << line << "\n";
    for (const auto& line : diff->removed) out << "-" << line << "\n";
    return out.str();
}

// The project: a clone whose team pushed a modification, an addition, a deletion and a
// rename; the user has an unstaged edit, a staged new file, a staged rename, an edit to a
// file with a non-ASCII name, an untracked file and a commit of their own since the
// session began. A second repository is stopped in a merge conflict.
class HostileGitConfigTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        MainQueue::adoptCurrentThreadAsMain();
        root_ = new test::TempDir();
        // Set once, before any thread runs; the tests change the file's contents instead.
        test::writeFile(globalConfiguration(), "");
        ::setenv("GIT_CONFIG_GLOBAL", globalConfiguration().c_str(), 1);
        const fs::path origin = *root_ / "origin.git";
        test::gitInitBare(origin);
        test::git(root_->path(), {"clone", "-q", origin.string(), mine().string()}, true);
        test::writeFile(mine() / "src/App.tsx", "one\ntwo\nthree\n");
        test::writeFile(mine() / "old.txt", "a\nb\nc\nd\ne\n");
        test::writeFile(mine() / "gone.txt", "bye\n");
        test::writeFile(mine() / "README.md", "# demo\n");
        test::writeFile(mine() / "keep.txt", "k\nk\nk\n");
        // The name holds the two UTF-8 bytes of é. With core.quotePath on, git prints such a path
        // in quotes with octal escapes, "caf\303\251.txt", unless it is told not to.
        test::writeFile(mine() / "caf\xc3\xa9.txt", "latte\n");
        ::setenv("GIT_COMMITTER_DATE", "2020-01-01T00:00:00Z", 1);
        ::setenv("GIT_AUTHOR_DATE", "2020-01-01T00:00:00Z", 1);
        // The fixed dates in 2020 reach this commit, the team's and the user's. An age told in
        // years stays the same from one pass to the next, where that of a fresh commit would count
        // up the seconds.
        test::gitCommitAll(mine(), "first");
        // With -u the user's main follows origin/main, which gives ahead and behind something to
        // be counted against.
        test::git(mine(), {"push", "-q", "-u", "origin", "main"});

        const fs::path team = *root_ / "team";
        test::git(root_->path(), {"clone", "-q", origin.string(), team.string()});
        test::writeFile(team / "README.md", "# demo\nmore\n");
        test::writeFile(team / "added.txt", "new\n");
        fs::remove(team / "gone.txt");
        // The file moves with its content unchanged, so git's rename detection pairs the two names
        // with certainty.
        test::git(team, {"mv", "old.txt", "renamed.txt"});
        test::gitCommitAll(team, "team work");
        test::git(team, {"push", "-q", "origin", "main"});

        // The baseline falls between the first commit and "my work". Recorded any later, it would
        // leave the list of commits since the baseline empty.
        tracker_ = new std::shared_ptr<GitDiffTracker>(GitDiffTracker::create());
        (*tracker_)->recordBaseline(mine().string());
        test::writeFile(mine() / "mine.txt", "mine\n");
        test::gitCommitAll(mine(), "my work");
        ::unsetenv("GIT_COMMITTER_DATE");
        ::unsetenv("GIT_AUTHOR_DATE");
        test::writeFile(mine() / "src/App.tsx", "one\n2\nthree\nfour\n");
        test::writeFile(mine() / "staged.txt", "s\n");
        test::git(mine(), {"add", "staged.txt"});
        test::git(mine(), {"mv", "keep.txt", "kept.txt"});
        test::writeFile(mine() / "caf\xc3\xa9.txt", "au lait\n");
        test::writeFile(mine() / "notes.txt", "n\n");

        // Both branches change the only line of a.txt, so the merge at the end can't settle it and
        // stops with the file unmerged.
        test::gitInit(conflicted());
        test::writeFile(conflicted() / "a.txt", "base\n");
        test::gitCommitAll(conflicted(), "base");
        test::git(conflicted(), {"checkout", "-q", "-b", "other"});
        test::writeFile(conflicted() / "a.txt", "theirs\n");
        test::gitCommitAll(conflicted(), "theirs");
        test::git(conflicted(), {"checkout", "-q", "main"});
        test::writeFile(conflicted() / "a.txt", "ours\n");
        test::gitCommitAll(conflicted(), "ours");
        test::git(conflicted(), {"merge", "-q", "other"}, true);
    }

    // The tracker goes first, while the folder it was pointed at still exists.
    static void TearDownTestSuite() {
        delete tracker_;
        delete root_;
    }

    static fs::path mine() { return *root_ / "mine"; }
    static fs::path conflicted() { return *root_ / "conflicted"; }
    static fs::path globalConfiguration() { return *root_ / "global.gitconfig"; }
    // Git reads its configuration afresh in each process, so new contents hold from the next git
    // command on.
    static void useGlobalConfiguration(const std::string& contents) {
        test::writeFile(globalConfiguration(), contents);
    }

    // A new manager for each call starts with no state read under the other configuration.
    static std::string status(const fs::path& folder) {
        auto manager = std::make_shared<GitManager>();
        bool published = false;
        // Connected before the project path is set, so that the first refresh can't be over before
        // anyone listens.
        manager->signalChanged().connect([&] { published = true; });
        manager->setProjectPath(folder.string());
        EXPECT_TRUE(test::runMainLoopUntil([&] { return published; }, kDeadline));
        std::ostringstream out;
        out << "branch " << manager->currentBranch() << ", ahead " << manager->syncStatus().ahead
            << ", behind " << manager->syncStatus().behind << ", remote "
            << manager->syncStatus().hasRemote << ", uncommitted "
            << manager->hasUncommittedChanges() << ", conflicts " << manager->hasConflicts();
        return out.str();
    }

    // If no answer comes in time, the missing list is described as an empty one, and the wait's
    // own expectation has failed by then.
    static std::string changedFiles() {
        auto manager = std::make_shared<GitManager>();
        manager->setProjectPath(mine().string());
        std::optional<std::vector<ChangedFile>> files;
        manager->getChangedFiles([&](std::vector<ChangedFile> list) { files = std::move(list); });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return files.has_value(); }, kDeadline));
        return describe(files.value_or(std::vector<ChangedFile>{}));
    }

    static std::string pullPreview() {
        auto manager = std::make_shared<GitManager>();
        manager->setProjectPath(mine().string());
        // The outer optional says whether an answer came, the inner one whether there is a
        // preview. An answer without a preview still fills the outer one and ends the wait.
        std::optional<std::optional<PullPreview>> built;
        manager->buildPullPreview([&](std::optional<PullPreview> preview) { built = preview; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return built.has_value(); }, kDeadline));
        if (!built || !*built) return "none";
        std::ostringstream out;
        const auto& preview = **built;
        out << preview.behindCount << " behind, " << preview.conflictCount << " overlapping\n";
        for (const auto& commit : preview.commits)
            out << commit.hash << " " << commit.shortHash << " " << commit.message << " "
                << commit.author << " " << commit.timeAgo << "\n";
        for (const auto& change : preview.fileChanges)
            out << rawValue(change.status) << " " << change.path << " " << change.hasLocalChanges
                << "\n";
        return out.str();
    }

    // Without clearing the caches, the second pass could be handed what the first one read, and
    // would agree whatever the configuration did.
    static GitDiffTracker& tracker() {
        (*tracker_)->clearCaches();
        return **tracker_;
    }

    static inline test::TempDir* root_ = nullptr;
    static inline std::shared_ptr<GitDiffTracker>* tracker_ = nullptr;
};

struct Query {
    const char* name;
    std::function<std::string()> answer;
};

TEST_F(HostileGitConfigTest, EveryQueryAnswersAsWithoutAConfiguration) {
    const std::vector<Query> queries = {
        {"status of the project", [] { return status(mine()); }},
        {"status of a merge in conflict", [] { return status(conflicted()); }},
        {"changed files", [] { return changedFiles(); }},
        {"pull preview", [] { return pullPreview(); }},
        {"baseline head", [] { return tracker().getCurrentHead().value_or("none"); }},
        {"uncommitted changes", [] { return describe(tracker().getUncommittedChanges()); }},
        {"commits since the baseline",
         [] {
             std::string text;
             for (const auto& commit : tracker().getCommitsSinceBaseline())
                 text += commit.hash + " " + commit.message + " " + commit.author + "\n";
             return text;
         }},
        {"one file's diff", [] { return describe(tracker().getDiff("src/App.tsx")); }},
        {"the diff view's query",
         [] {
             // This goes the whole way from git's text to parsed lines: output that is no unified
             // diff would show up as missing or different lines.
             return describe(UnifiedDiffParser::parseUnifiedDiff(
                 GitDiffTracker::runGit({"diff", "HEAD", "--", "src/App.tsx"}, mine().string())
                     .outputText()));
         }},
    };

    // Answers are matched to queries by position, so both passes walk the same list in the same
    // order.
    std::vector<std::string> plain;
    useGlobalConfiguration("");
    for (const auto& query : queries) plain.push_back(query.answer());

    useGlobalConfiguration(hostileConfiguration);
    // The configuration bites git run without Vantry's options.
    const auto raw = test::runProgram("git", {"diff", "HEAD"}, mine());
    // Had git not picked up the file, every comparison below would pass without proving anything,
    // so the test stops here.
    ASSERT_NE(raw.standardOutput.find("EXTERNAL"), std::string::npos) << raw.standardOutput;

    for (size_t i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(queries[i].name);
        // Two empty answers would be equal too, so each query must have found something in the
        // plain pass.
        EXPECT_FALSE(plain[i].empty());
        EXPECT_EQ(queries[i].answer(), plain[i]);
    }
}

}  // namespace
