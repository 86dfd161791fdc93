// Commit, push, pull and discard against real git: a bare repository plays origin and a
// second clone plays the team.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "git/git_credential_helper.h"
#include "git/git_manager.h"
#include "git_team_fixture.h"
#include "platform/debug_log.h"

using namespace vantry;
using namespace vantry::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Drives a GitManager through real commits, pushes, pulls and discards, and checks each outcome
// twice: by the result the manager reports and by what plain git commands or the files on disk
// then show. The fixture's helpers start an operation, run the main loop until its one answer
// arrives and hand it back, and describe() flattens it to one line for comparison. Tests that must
// see an operation under way, or an answer given inside the call, start it directly instead. Log
// checks read the whole shared log, so a test that wants its own lines cuts off the length it saw
// beforehand.
std::string logText() { return readFile(DebugLogSink::shared().path()); }

// Adds nothing of its own; the inherited SetUp builds fresh repositories for each test, with both
// clones at the commit "first" and a manager open on mine().
class GitOperationsTest : public GitTeamTest {};

// ---- commit and push ----

TEST_F(GitOperationsTest, CommitTakesEveryChangeAndSaysWhenThereIsNothingToCommit) {
    // One tracked file is changed and one new file added, so a commit that staged only tracked
    // files would leave notes.txt behind in the status check below.
    test::writeFile(mine() / "src/App.tsx", "one\n2\nthree\nfour\nfive\n");
    test::writeFile(mine() / "notes.txt", "new\n");
    // Empty until the callback runs, which keeps "no answer yet" apart from "answered with no
    // files". This first read also gives the manager a list of two that would be stale after the
    // commit.
    std::optional<std::vector<ChangedFile>> before;
    manager->getChangedFiles([&](std::vector<ChangedFile> files) { before = std::move(files); });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return before.has_value(); }, kDeadline));
    ASSERT_EQ(before->size(), 2u);
    const std::string logBefore = logText();

    // The subject starts with "error:" because git repeats it in its output, and a commit judged
    // by searching that output would be taken for a failure. The call bypasses the commit()
    // helper, which would run the main loop to the end before the in-progress state could be
    // checked.
    manager->commit("error: words in a message are not git's", [](GitOperationResult) {});
    EXPECT_TRUE(manager->isOperationInProgress());
    EXPECT_EQ(manager->lastOperationMessage(), "Committing changes...");
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return !manager->isOperationInProgress(); }, kDeadline));
    EXPECT_EQ(manager->lastOperationMessage(), "Changes committed");
    EXPECT_EQ(status(), "");
    EXPECT_EQ(test::git(mine(), {"log", "-1", "--format=%s"}),
              "error: words in a message are not git's\n");
    const std::string logged = logText().substr(logBefore.size());
    EXPECT_NE(logged.find("[GitManager] Stage result: "), std::string::npos);
    EXPECT_NE(logged.find("[GitManager] Commit result: "), std::string::npos);

    // The list is read again at once, not served from the five-second cache.
    std::optional<std::vector<ChangedFile>> after;
    manager->getChangedFiles([&](std::vector<ChangedFile> files) { after = std::move(files); });
    EXPECT_FALSE(after.has_value());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return after.has_value(); }, kDeadline));
    EXPECT_TRUE(after->empty());

    EXPECT_EQ(describe(commit("again")), "success: Nothing to commit");
    // Starting the second commit replaced "Changes committed", and finding nothing to commit
    // leaves that starting text in place.
    EXPECT_EQ(manager->lastOperationMessage(), "Committing changes...")
        << "only a commit that committed says so";
}

TEST_F(GitOperationsTest, CommitAndPushPushesAfterACommitAndAfterNothingToCommit) {
    test::writeFile(mine() / "a.txt", "a\n");
    // await() also checks for exactly one answer, so the commit half must not report separately
    // from the push half.
    EXPECT_EQ(describe(await([&](auto done) { manager->commitAndPush("add a", done); })),
              "success: Pushed successfully");
    // Read from the bare repository, newest first, so it shows that the commit really arrived.
    EXPECT_EQ(originLog(), "add a\nfirst\n");
    EXPECT_EQ(manager->lastOperationMessage(), "Pushed to GitHub");
    EXPECT_FALSE(manager->isOperationInProgress());

    // Commits made elsewhere are pushed though there is nothing new to commit.
    test::writeFile(mine() / "b.txt", "b\n");
    // Committed behind the manager's back: the tree is clean when commitAndPush runs, and its
    // message "nothing" must not turn up in origin's log.
    test::gitCommitAll(mine(), "add b");
    EXPECT_EQ(describe(await([&](auto done) { manager->commitAndPush("nothing", done); })),
              "success: Pushed successfully");
    EXPECT_EQ(originLog(), "add b\nadd a\nfirst\n");

    // Signed out: the commit is made, the push is refused.
    signedIn = false;
    test::writeFile(mine() / "c.txt", "c\n");
    EXPECT_EQ(describe(await([&](auto done) { manager->commitAndPush("add c", done); })),
              "authRequired");
    EXPECT_EQ(test::git(mine(), {"log", "-1", "--format=%s"}), "add c\n");
    EXPECT_EQ(originLog(), "add b\nadd a\nfirst\n");
}

TEST_F(GitOperationsTest, APushOverTheTeamsWorkIsRejectedInPlainWords) {
    // The team's commit and the one made next both sit directly on "first", so the histories
    // diverge and git refuses the push as not a fast-forward.
    teamPushes([](const fs::path& team) { test::writeFile(team / "team.txt", "t\n"); }, "team");
    test::writeFile(mine() / "mine.txt", "m\n");
    test::gitCommitAll(mine(), "mine");

    EXPECT_EQ(describe(push()),
              "error: Someone else has pushed changes. Pull first, then try again.");
    EXPECT_EQ(manager->lastOperationMessage(), "Pushing to GitHub...");
    EXPECT_FALSE(manager->isOperationInProgress());
    EXPECT_NE(logText().find("[GitManager] Push result: "), std::string::npos);
}

// ---- pull ----

TEST_F(GitOperationsTest, ACleanPullBringsTheTeamsWork) {
    // The user has no commit of their own here, so the pull has nothing to replay and cannot
    // conflict.
    teamPushes([](const fs::path& team) { test::writeFile(team / "team.txt", "t\n"); }, "team");
    test::writeFile(mine() / "untracked.txt", "mine\n");

    EXPECT_EQ(describe(pull()), "success: Pulled successfully");
    EXPECT_EQ(manager->lastOperationMessage(), "Pulled from GitHub");
    EXPECT_EQ(test::readFile(mine() / "team.txt"), "t\n");
    EXPECT_EQ(test::readFile(mine() / "untracked.txt"), "mine\n");
    // Recounts ahead and behind from the repository before the count is read.
    settle(*manager);
    EXPECT_EQ(manager->syncStatus().behind, 0);
}

TEST_F(GitOperationsTest, APullStoppedByConflictsIsUndoneAndNamesTheFilesInOrder) {
    // Both sides rewrite the only line of README.md and the first line of App.tsx, so each of the
    // two files conflicts.
    teamPushes(
        [](const fs::path& team) {
            test::writeFile(team / "README.md", "# team\n");
            test::writeFile(team / "src/App.tsx", "ONE team\ntwo\nthree\nfour\nfive\n");
        },
        "team");
    test::writeFile(mine() / "README.md", "# mine\n");
    test::writeFile(mine() / "src/App.tsx", "ONE mine\ntwo\nthree\nfour\nfive\n");
    test::gitCommitAll(mine(), "mine");
    // Taken after the user's own commit: undoing the pull must bring back that commit, not just
    // some earlier state.
    const std::string head = test::gitHead(mine());
    test::writeFile(mine() / "notes.txt", "untracked\n");

    EXPECT_EQ(describe(pull()), "conflict: README.md src/App.tsx");
    EXPECT_FALSE(rebaseInProgress());
    EXPECT_EQ(test::gitHead(mine()), head);
    // HEAD is detached while a rebase is stopped and this would print "HEAD"; "main" shows the
    // branch is checked out again.
    EXPECT_EQ(test::git(mine(), {"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
    EXPECT_EQ(test::readFile(mine() / "src/App.tsx"), "ONE mine\ntwo\nthree\nfour\nfive\n");
    EXPECT_EQ(test::readFile(mine() / "notes.txt"), "untracked\n");
    EXPECT_EQ(status(), "?? notes.txt\n");
    settle(*manager);
    EXPECT_FALSE(manager->hasConflicts());
    EXPECT_EQ(manager->lastOperationMessage(), "Pulling from GitHub...");
}

TEST_F(GitOperationsTest, PushAndPullRefuseAtOnceWhenSignedOut) {
    // The manager's isSignedIn callback reads this flag when it is called, so a manager that is
    // already open sees the change.
    signedIn = false;
    for (const auto& start : std::vector<std::function<void(GitManager::OperationCompletion)>>{
             [&](auto done) { manager->push(done); }, [&](auto done) { manager->pull(done); }}) {
        // await() is not used because it would also accept an answer that came later from the main
        // loop.
        std::optional<GitOperationResult> result;
        start([&](GitOperationResult answer) { result = std::move(answer); });
        ASSERT_TRUE(result.has_value()) << "answered inside the call";
        EXPECT_EQ(describe(*result), "authRequired");
        EXPECT_FALSE(manager->isOperationInProgress());
    }
}

// The options that let git ask Vantry's helper are given per command, never stored in the
// repository, and carry the helper's path, never a token.
TEST_F(GitOperationsTest, CommandsThatTalkToOriginNameTheCredentialHelperOnTheirCommandLine) {
    std::string error;
    ASSERT_TRUE(GitCredentialHelper::install(&error)) << error;
    // git's event trace, for the git of a manager opened now.
    manager.reset();
    const auto events = temp / "trace2.json";
    // open() copies this map into the manager's options, so it has to be filled before the manager
    // is opened.
    gitEnvironment = {{"GIT_TRACE2_EVENT", events.string()}};
    manager = open(mine());
    test::writeFile(mine() / "a.txt", "a\n");
    test::gitCommitAll(mine(), "add a");
    EXPECT_EQ(describe(push()), "success: Pushed successfully");
    EXPECT_EQ(describe(pull()), "success: Pulled successfully");
    manager.reset();

    // The commands Vantry started (git's own children get the options through their
    // environment), told apart by the option Vantry's runner always gives first.
    std::vector<std::string> talking;
    std::istringstream lines(test::readFile(events));
    for (std::string line; std::getline(lines, line);) {
        // Matches a start event whose second argument is --no-pager, whatever the program path
        // before it: ["git","--no-pager",...] counts, ["git","fetch",...] does not.
        static const std::regex started(R"("event":"start".*"argv":\["[^"]*","--no-pager",)");
        if (!std::regex_search(line, started)) continue;
        // The quotes are part of the search, so a path that merely contains "push" does not count
        // as the command.
        for (const char* command : {"\"push\"", "\"pull\"", "\"fetch\""})
            if (line.find(command) != std::string::npos) talking.push_back(line);
    }
    // Without a minimum, the loop below would pass on an empty list if the pattern ever stopped
    // matching.
    ASSERT_GE(talking.size(), 3u);
    for (const auto& line : talking) {
        // An empty value makes git forget the helpers configured so far, leaving only those named
        // after it.
        EXPECT_NE(line.find("\"credential.helper=\""), std::string::npos) << line;
        EXPECT_NE(line.find("credential.https://github.com.helper="), std::string::npos) << line;
    }
    // Limited to the repository's own configuration, since the user's global one may well name a
    // helper.
    EXPECT_EQ(test::git(mine(), {"config", "--local", "--get-regexp", "credential"}, true), "");
}

// ---- discard ----

TEST_F(GitOperationsTest, DiscardRestoresTheFileFromHeadStagedChangesIncluded) {
    // HEAD, index and working file end up with three different contents. Restoring from the index
    // alone would give "# staged" instead of "# demo".
    test::writeFile(mine() / "README.md", "# staged\n");
    test::git(mine(), {"add", "README.md"});
    test::writeFile(mine() / "README.md", "# staged and more\n");

    EXPECT_EQ(describe(discard("README.md")), "success: Changes discarded");
    EXPECT_EQ(test::readFile(mine() / "README.md"), "# demo\n");
    EXPECT_EQ(status(), "");
}

TEST_F(GitOperationsTest, DiscardTakesThePathLiterally) {
    // As a git pattern, [id] stands for one character, i or d, so app/[id]/page.tsx would also
    // match app/i/page.tsx and wipe the change there.
    test::writeFile(mine() / "app/[id]/page.tsx", "item\n");
    test::writeFile(mine() / "app/i/page.tsx", "i\n");
    test::gitCommitAll(mine(), "pages");
    test::writeFile(mine() / "app/[id]/page.tsx", "item changed\n");
    test::writeFile(mine() / "app/i/page.tsx", "i changed\n");

    EXPECT_EQ(describe(discard("app/[id]/page.tsx")), "success: Changes discarded");
    EXPECT_EQ(test::readFile(mine() / "app/[id]/page.tsx"), "item\n");
    EXPECT_EQ(test::readFile(mine() / "app/i/page.tsx"), "i changed\n");
}

// New files go to the trash (see working_tree_table_test); a path git has never heard of
// is an error and touches nothing.
TEST_F(GitOperationsTest, DiscardOfAPathGitDoesNotKnowIsReportedAndKeepsEverything) {
    test::writeFile(mine() / "new.txt", "new\n");
    // Staged but not in HEAD, so the status below can show that a failed discard left the index
    // alone too.
    test::git(mine(), {"add", "new.txt"});
    test::writeFile(mine() / "untracked.txt", "u\n");

    EXPECT_EQ(describe(discard("no-such-file.txt")), "error: Could not discard changes");
    EXPECT_EQ(describe(discard("../outside.txt")), "error: Could not discard changes");
    EXPECT_EQ(test::readFile(mine() / "new.txt"), "new\n");
    EXPECT_EQ(status(), "A  new.txt\n?? untracked.txt\n");
}

// ---- refusals and failures ----

TEST_F(GitOperationsTest, WithoutAProjectEveryOperationRefusesAtOnce) {
    GitManager::Options options;
    // Signed in, so that the refusal can only be about the project and not authRequired.
    options.isSignedIn = [] { return true; };
    auto idle = std::make_shared<GitManager>(options);
    const std::vector<std::function<void(GitManager::OperationCompletion)>> operations = {
        [&](auto done) { idle->commit("m", done); },
        [&](auto done) { idle->commitAndPush("m", done); },
        [&](auto done) { idle->push(done); },
        [&](auto done) { idle->pull(done); },
        [&](auto done) { idle->discardChanges("a.txt", done); },
    };
    for (const auto& start : operations) {
        std::optional<GitOperationResult> result;
        start([&](GitOperationResult answer) { result = std::move(answer); });
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(describe(*result), "error: No project configured");
    }
    EXPECT_FALSE(idle->isOperationInProgress());
    // A refused operation never began, so it leaves no progress text.
    EXPECT_FALSE(idle->lastOperationMessage().has_value());
}

// A git that cannot start fails; it never passes for a success.
TEST_F(GitOperationsTest, GitThatCannotStartIsAnError) {
    const auto gone = temp / "gone";
    // The folder must exist while open() waits for the first status; it is removed afterwards, so
    // later git commands have no directory to start in.
    fs::create_directories(gone);
    auto stranded = open(gone);
    fs::remove_all(gone);
    // The fixture's commit(), push(), pull() and discard() act on this member.
    manager = stranded;

    // Said so that the user can act on it.
    const std::string folderGone =
        "error: The project folder can't be found. It may have been moved or deleted.";
    EXPECT_EQ(describe(commit("m")), folderGone);
    EXPECT_EQ(describe(push()), folderGone);
    EXPECT_EQ(describe(pull()), folderGone);
    EXPECT_EQ(describe(discard("a.txt")), "error: Could not discard changes");
}

TEST_F(GitOperationsTest, WorkersOfAManagerThatIsGoneAnswerWithTheirFailure) {
    // Never assigned, so locking it yields null, just as after the manager's destruction. The
    // folder is a working clone, which leaves the missing manager as the cause of the failures.
    const std::weak_ptr<GitManager> gone;
    const std::string folder = mine().string();
    EXPECT_EQ(
        describe(await([&](auto done) { GitManager::executeCommit(gone, folder, "m", done); })),
        "error: Commit failed");
    EXPECT_EQ(
        describe(await([&](auto done) { GitManager::executePush(gone, folder, "main", done); })),
        "error: Push failed");
    // Takes the file before the folder, while the other workers here take the folder first.
    EXPECT_EQ(describe(await(
                  [&](auto done) { GitManager::executeDiscard(gone, "README.md", folder, done); })),
              "error: Could not discard changes");
    // This callback has no way to carry an error, so a missing manager shows as an empty list, and
    // the optional proves that an answer came at all.
    std::optional<std::vector<ChangedFile>> files;
    GitManager::loadChangedFiles(gone, folder,
                                 [&](std::vector<ChangedFile> list) { files = list; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return files.has_value(); }, kDeadline));
    EXPECT_TRUE(files->empty());
}

}  // namespace
