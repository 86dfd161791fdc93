// Commit, push, pull, discard, the pull preview and the backup stash against real git: a
// bare repository plays origin and a second clone plays the team.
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
#include "git_repo.h"
#include "platform/debug_log.h"
#include "platform/main_queue.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr auto kDeadline = 60s;

std::string describe(const GitOperationResult& result) {
    switch (result.kind()) {
        case GitOperationResult::Kind::success:
            return "success: " + result.message();
        case GitOperationResult::Kind::error:
            return "error: " + result.message();
        case GitOperationResult::Kind::conflict: {
            std::string text = "conflict:";
            for (const auto& file : result.files()) text += " " + file;
            return text;
        }
        case GitOperationResult::Kind::authRequired:
            return "authRequired";
    }
    return "?";
}

std::string logText() { return test::readFile(DebugLogSink::shared().path()); }

class GitOperationsTest : public testing::Test {
  protected:
    void SetUp() override {
        MainQueue::adoptCurrentThreadAsMain();
        test::gitInitBare(origin());
        test::git(temp.path(), {"clone", "-q", origin().string(), mine().string()}, true);
        test::writeFile(mine() / "README.md", "# demo\n");
        test::writeFile(mine() / "src/App.tsx", "one\ntwo\nthree\nfour\nfive\n");
        test::gitCommitAll(mine(), "first");
        test::git(mine(), {"push", "-q", "-u", "origin", "main"});
        test::git(temp.path(), {"clone", "-q", origin().string(), team().string()});
        manager = open(mine());
    }

    std::shared_ptr<GitManager> open(const fs::path& folder) {
        GitManager::Options options;
        options.isSignedIn = [this] { return signedIn; };
        auto opened = std::make_shared<GitManager>(options);
        opened->setProjectPath(folder.string());
        settle(*opened);
        return opened;
    }

    // Refreshes the manager's status and waits until it has published.
    static void settle(GitManager& manager) {
        bool published = false;
        auto connection = manager.signalChanged().connect([&] { published = true; });
        manager.refreshStatus();
        EXPECT_TRUE(test::runMainLoopUntil([&] { return published; }, kDeadline));
        connection.disconnect();
    }

    // Starts an operation and waits for its one result.
    static GitOperationResult await(
        const std::function<void(GitManager::OperationCompletion)>& start) {
        std::optional<GitOperationResult> result;
        int answers = 0;
        start([&](GitOperationResult answer) {
            EXPECT_TRUE(MainQueue::isMainThread());
            ++answers;
            result = std::move(answer);
        });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }, kDeadline));
        EXPECT_EQ(answers, 1);
        return result.value_or(GitOperationResult::error("no answer"));
    }

    GitOperationResult commit(const std::string& message) {
        return await([&](auto done) { manager->commit(message, done); });
    }
    GitOperationResult push() {
        return await([&](auto done) { manager->push(done); });
    }
    GitOperationResult pull(PullBackup backup = PullBackup::none) {
        return await([&](auto done) { manager->pull(done, backup); });
    }
    GitOperationResult discard(const std::string& file) {
        return await([&](auto done) { manager->discardChanges(file, done); });
    }
    std::optional<PullPreview> preview() {
        std::optional<std::optional<PullPreview>> answer;
        manager->buildPullPreview([&](std::optional<PullPreview> built) { answer = built; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return answer.has_value(); }, kDeadline));
        return answer.value_or(std::nullopt);
    }

    // The team commits what the change wrote, as the author given, and pushes it.
    void teamPushes(const std::function<void(const fs::path&)>& change, const std::string& message,
                    const std::string& author = "Team Mate") {
        change(team());
        ::setenv("GIT_AUTHOR_NAME", author.c_str(), 1);
        test::gitCommitAll(team(), message);
        ::setenv("GIT_AUTHOR_NAME", "Vantry Test", 1);
        test::git(team(), {"push", "-q", "origin", "main"});
    }

    std::string stashList() { return test::git(mine(), {"stash", "list"}); }
    std::string status() { return test::git(mine(), {"status", "--porcelain"}); }
    std::string originLog() { return test::git(origin(), {"log", "--format=%s", "main"}); }
    bool rebaseInProgress() {
        return fs::exists(mine() / ".git/rebase-merge") || fs::exists(mine() / ".git/rebase-apply");
    }

    fs::path origin() const { return temp / "origin.git"; }
    fs::path mine() const { return temp / "mine"; }
    fs::path team() const { return temp / "team"; }

    test::TempDir temp;
    bool signedIn = true;
    std::shared_ptr<GitManager> manager;
};

// ---- commit and push ----

TEST_F(GitOperationsTest, CommitTakesEveryChangeAndSaysWhenThereIsNothingToCommit) {
    test::writeFile(mine() / "src/App.tsx", "one\n2\nthree\nfour\nfive\n");
    test::writeFile(mine() / "notes.txt", "new\n");
    std::optional<std::vector<ChangedFile>> before;
    manager->getChangedFiles([&](std::vector<ChangedFile> files) { before = std::move(files); });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return before.has_value(); }, kDeadline));
    ASSERT_EQ(before->size(), 2u);
    const std::string logBefore = logText();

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
    EXPECT_EQ(manager->lastOperationMessage(), "Committing changes...")
        << "only a commit that committed says so";
}

TEST_F(GitOperationsTest, CommitAndPushPushesAfterACommitAndAfterNothingToCommit) {
    test::writeFile(mine() / "a.txt", "a\n");
    EXPECT_EQ(describe(await([&](auto done) { manager->commitAndPush("add a", done); })),
              "success: Pushed successfully");
    EXPECT_EQ(originLog(), "add a\nfirst\n");
    EXPECT_EQ(manager->lastOperationMessage(), "Pushed to GitHub");
    EXPECT_FALSE(manager->isOperationInProgress());

    // Commits made elsewhere are pushed though there is nothing new to commit.
    test::writeFile(mine() / "b.txt", "b\n");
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
    teamPushes([](const fs::path& team) { test::writeFile(team / "team.txt", "t\n"); }, "team");
    test::writeFile(mine() / "untracked.txt", "mine\n");

    EXPECT_EQ(describe(pull()), "success: Pulled successfully");
    EXPECT_EQ(manager->lastOperationMessage(), "Pulled from GitHub");
    EXPECT_EQ(test::readFile(mine() / "team.txt"), "t\n");
    EXPECT_EQ(test::readFile(mine() / "untracked.txt"), "mine\n");
    settle(*manager);
    EXPECT_EQ(manager->syncStatus().behind, 0);
}

TEST_F(GitOperationsTest, APullStoppedByConflictsIsUndoneAndNamesTheFilesInOrder) {
    teamPushes(
        [](const fs::path& team) {
            test::writeFile(team / "README.md", "# team\n");
            test::writeFile(team / "src/App.tsx", "ONE team\ntwo\nthree\nfour\nfive\n");
        },
        "team");
    test::writeFile(mine() / "README.md", "# mine\n");
    test::writeFile(mine() / "src/App.tsx", "ONE mine\ntwo\nthree\nfour\nfive\n");
    test::gitCommitAll(mine(), "mine");
    const std::string head = test::gitHead(mine());
    test::writeFile(mine() / "notes.txt", "untracked\n");

    EXPECT_EQ(describe(pull()), "conflict: README.md src/App.tsx");
    EXPECT_FALSE(rebaseInProgress());
    EXPECT_EQ(test::gitHead(mine()), head);
    EXPECT_EQ(test::git(mine(), {"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
    EXPECT_EQ(test::readFile(mine() / "src/App.tsx"), "ONE mine\ntwo\nthree\nfour\nfive\n");
    EXPECT_EQ(test::readFile(mine() / "notes.txt"), "untracked\n");
    EXPECT_EQ(status(), "?? notes.txt\n");
    settle(*manager);
    EXPECT_FALSE(manager->hasConflicts());
    EXPECT_EQ(manager->lastOperationMessage(), "Pulling from GitHub...");
}

TEST_F(GitOperationsTest, PushAndPullRefuseAtOnceWhenSignedOut) {
    signedIn = false;
    for (const auto& start : std::vector<std::function<void(GitManager::OperationCompletion)>>{
             [&](auto done) { manager->push(done); }, [&](auto done) { manager->pull(done); }}) {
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
    const auto events = temp / "trace2.json";
    ::setenv("GIT_TRACE2_EVENT", events.c_str(), 1);
    test::writeFile(mine() / "a.txt", "a\n");
    test::gitCommitAll(mine(), "add a");
    EXPECT_EQ(describe(push()), "success: Pushed successfully");
    EXPECT_EQ(describe(pull()), "success: Pulled successfully");
    manager.reset();
    ::unsetenv("GIT_TRACE2_EVENT");

    // The commands Vantry started (git's own children get the options through their
    // environment), told apart by the option Vantry's runner always gives first.
    std::vector<std::string> talking;
    std::istringstream lines(test::readFile(events));
    for (std::string line; std::getline(lines, line);) {
        static const std::regex started(R"("event":"start".*"argv":\["[^"]*","--no-pager",)");
        if (!std::regex_search(line, started)) continue;
        for (const char* command : {"\"push\"", "\"pull\"", "\"fetch\""})
            if (line.find(command) != std::string::npos) talking.push_back(line);
    }
    ASSERT_GE(talking.size(), 3u);
    for (const auto& line : talking) {
        EXPECT_NE(line.find("\"credential.helper=\""), std::string::npos) << line;
        EXPECT_NE(line.find("credential.https://github.com.helper="), std::string::npos) << line;
    }
    EXPECT_EQ(test::git(mine(), {"config", "--local", "--get-regexp", "credential"}, true), "");
}

// ---- pull preview ----

TEST_F(GitOperationsTest, ThePreviewListsIncomingCommitsOldestFirstAndOverlapsFirst) {
    test::writeFile(mine() / "gone.txt", "bye\n");
    test::writeFile(mine() / "old.txt", "a\nb\nc\nd\ne\n");
    test::gitCommitAll(mine(), "more");
    test::git(mine(), {"push", "-q", "origin", "main"});
    test::git(team(), {"pull", "-q", "origin", "main"});
    teamPushes(
        [](const fs::path& team) {
            test::writeFile(team / "added.txt", "new\n");
            test::writeFile(team / "src/App.tsx", "one\ntwo\nthree\nfour\nFIVE\n");
        },
        "Add a|b feature", "Ada");
    teamPushes([](const fs::path& team) { fs::remove(team / "gone.txt"); }, "Remove gone", "Bob");
    teamPushes(
        [](const fs::path& team) {
            test::git(team, {"mv", "old.txt", "renamed.txt"});
            test::writeFile(team / "README.md", "# demo\nteam\n");
        },
        "Rename old", "Cy");
    // Local work: an unstaged edit and a staged one on incoming files, and an untracked file
    // where one is incoming (which does not count).
    test::writeFile(mine() / "src/App.tsx", "ONE\ntwo\nthree\nfour\nfive\n");
    test::writeFile(mine() / "README.md", "# mine\n");
    test::git(mine(), {"add", "README.md"});
    test::writeFile(mine() / "added.txt", "mine\n");

    const auto built = preview();
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(built->behindCount, 3);
    ASSERT_EQ(built->commits.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> commits = {
        {"Add a|b feature", "Ada"}, {"Remove gone", "Bob"}, {"Rename old", "Cy"}};
    for (size_t i = 0; i < commits.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& commit = built->commits[i];
        EXPECT_EQ(commit.message, commits[i].first);
        EXPECT_EQ(commit.author, commits[i].second);
        EXPECT_EQ(commit.hash.size(), 40u);
        EXPECT_EQ(commit.hash.substr(0, commit.shortHash.size()), commit.shortHash);
        EXPECT_TRUE(std::regex_search(commit.timeAgo, std::regex("ago$"))) << commit.timeAgo;
    }
    std::vector<std::string> files;
    for (const auto& change : built->fileChanges) {
        files.push_back(std::string(rawValue(change.status)) + " " + change.path +
                        (change.hasLocalChanges ? " local" : ""));
    }
    EXPECT_EQ(files, (std::vector<std::string>{"M README.md local", "M src/App.tsx local",
                                               "A added.txt", "D gone.txt", "R renamed.txt"}));
    EXPECT_EQ(built->conflictCount, 2);
}

TEST_F(GitOperationsTest, ThePreviewIsEmptyWhenLevelAndNoneWithoutARemoteBranch) {
    const auto level = preview();
    ASSERT_TRUE(level.has_value());
    EXPECT_TRUE(level->commits.empty());
    EXPECT_TRUE(level->fileChanges.empty());
    EXPECT_EQ(level->behindCount, 0);
    EXPECT_EQ(level->conflictCount, 0);

    test::git(mine(), {"checkout", "-q", "-b", "feature"});
    EXPECT_FALSE(preview().has_value());

    auto noProject = std::make_shared<GitManager>();
    bool answered = false;
    noProject->buildPullPreview([&](std::optional<PullPreview> built) {
        answered = true;
        EXPECT_FALSE(built.has_value());
    });
    EXPECT_TRUE(answered) << "answered inside the call";
}

// ---- backup stash ----

TEST_F(GitOperationsTest, AStashOnItsOwnIsMadeOnlyWhenThereIsWork) {
    std::optional<bool> made;
    manager->stashBeforePull([&](bool stashed) { made = stashed; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return made.has_value(); }, kDeadline));
    EXPECT_FALSE(*made);

    test::writeFile(mine() / "README.md", "# changed\n");
    made.reset();
    manager->stashBeforePull([&](bool stashed) { made = stashed; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return made.has_value(); }, kDeadline));
    EXPECT_TRUE(*made);
    EXPECT_TRUE(std::regex_search(
        stashList(), std::regex(R"(Vantry backup before pull \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\n)")))
        << stashList();
    EXPECT_EQ(test::readFile(mine() / "README.md"), "# demo\n");
}

TEST_F(GitOperationsTest, ThePullsBackupIsPutBackAfterAPull) {
    teamPushes(
        [](const fs::path& team) {
            test::writeFile(team / "src/App.tsx", "one\ntwo\nthree\nfour\nFIVE\n");
        },
        "team");
    test::writeFile(mine() / "src/App.tsx", "ONE\ntwo\nthree\nfour\nfive\n");

    EXPECT_EQ(describe(pull(PullBackup::stashFirst)), "success: Pulled successfully");
    EXPECT_EQ(test::readFile(mine() / "src/App.tsx"), "ONE\ntwo\nthree\nfour\nFIVE\n");
    EXPECT_EQ(stashList(), "");
}

TEST_F(GitOperationsTest, ThePullsBackupIsPutBackAfterAnUndonePull) {
    teamPushes([](const fs::path& team) { test::writeFile(team / "README.md", "# team\n"); },
               "team");
    test::writeFile(mine() / "README.md", "# mine\n");
    test::gitCommitAll(mine(), "mine");
    test::writeFile(mine() / "src/App.tsx", "one\ntwo\nTHREE\nfour\nfive\n");

    EXPECT_EQ(describe(pull(PullBackup::stashFirst)), "conflict: README.md");
    EXPECT_FALSE(rebaseInProgress());
    EXPECT_EQ(test::readFile(mine() / "src/App.tsx"), "one\ntwo\nTHREE\nfour\nfive\n");
    EXPECT_EQ(stashList(), "");
}

TEST_F(GitOperationsTest, ABackupThatCannotGoBackCleanlyStaysAndTheResultSaysSo) {
    teamPushes(
        [](const fs::path& team) {
            test::writeFile(team / "src/App.tsx", "ONE team\ntwo\nthree\nfour\nfive\n");
        },
        "team");
    test::writeFile(mine() / "src/App.tsx", "ONE mine\ntwo\nthree\nfour\nfive\n");

    EXPECT_EQ(describe(pull(PullBackup::stashFirst)),
              "error: Your changes to src/App.tsx overlap with the team's: those files now show "
              "both versions. Your work is also kept in the stash.");
    const std::string merged = test::readFile(mine() / "src/App.tsx");
    EXPECT_NE(merged.find("<<<<<<<"), std::string::npos);
    EXPECT_NE(merged.find("ONE mine"), std::string::npos);
    EXPECT_NE(merged.find("ONE team"), std::string::npos);
    EXPECT_NE(stashList().find("Vantry backup before pull"), std::string::npos);
    settle(*manager);
    EXPECT_TRUE(manager->hasConflicts());
}

// ---- discard ----

TEST_F(GitOperationsTest, DiscardRestoresTheFileFromHeadStagedChangesIncluded) {
    test::writeFile(mine() / "README.md", "# staged\n");
    test::git(mine(), {"add", "README.md"});
    test::writeFile(mine() / "README.md", "# staged and more\n");

    EXPECT_EQ(describe(discard("README.md")), "success: Changes discarded");
    EXPECT_EQ(test::readFile(mine() / "README.md"), "# demo\n");
    EXPECT_EQ(status(), "");
}

TEST_F(GitOperationsTest, DiscardTakesThePathLiterally) {
    test::writeFile(mine() / "app/[id]/page.tsx", "item\n");
    test::writeFile(mine() / "app/i/page.tsx", "i\n");
    test::gitCommitAll(mine(), "pages");
    test::writeFile(mine() / "app/[id]/page.tsx", "item changed\n");
    test::writeFile(mine() / "app/i/page.tsx", "i changed\n");

    EXPECT_EQ(describe(discard("app/[id]/page.tsx")), "success: Changes discarded");
    EXPECT_EQ(test::readFile(mine() / "app/[id]/page.tsx"), "item\n");
    EXPECT_EQ(test::readFile(mine() / "app/i/page.tsx"), "i changed\n");
}

TEST_F(GitOperationsTest, DiscardOfAFileHeadDoesNotHaveIsReportedAndKeepsIt) {
    test::writeFile(mine() / "new.txt", "new\n");
    test::git(mine(), {"add", "new.txt"});
    test::writeFile(mine() / "untracked.txt", "u\n");

    EXPECT_EQ(describe(discard("new.txt")), "error: Could not discard changes");
    EXPECT_EQ(describe(discard("untracked.txt")), "error: Could not discard changes");
    EXPECT_EQ(describe(discard("no-such-file.txt")), "error: Could not discard changes");
    EXPECT_EQ(test::readFile(mine() / "new.txt"), "new\n");
    EXPECT_EQ(status(), "A  new.txt\n?? untracked.txt\n");
}

// ---- refusals and failures ----

TEST_F(GitOperationsTest, WithoutAProjectEveryOperationRefusesAtOnce) {
    GitManager::Options options;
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
    EXPECT_FALSE(idle->lastOperationMessage().has_value());
}

// A git that cannot start fails; it never passes for a success.
TEST_F(GitOperationsTest, GitThatCannotStartIsAnError) {
    const auto gone = temp / "gone";
    fs::create_directories(gone);
    auto stranded = open(gone);
    fs::remove_all(gone);
    manager = stranded;

    for (const auto& result : {commit("m"), push(), pull(), discard("a.txt")}) {
        EXPECT_EQ(result.kind(), GitOperationResult::Kind::error) << describe(result);
        EXPECT_FALSE(result.message().empty());
    }
    EXPECT_TRUE(commit("m").message().starts_with("Could not start")) << commit("m").message();
}

TEST_F(GitOperationsTest, WorkersOfAManagerThatIsGoneAnswerWithTheirFailure) {
    const std::weak_ptr<GitManager> gone;
    const std::string folder = mine().string();
    EXPECT_EQ(
        describe(await([&](auto done) { GitManager::executeCommit(gone, folder, "m", done); })),
        "error: Commit failed");
    EXPECT_EQ(
        describe(await([&](auto done) { GitManager::executePush(gone, folder, "main", done); })),
        "error: Push failed");
    EXPECT_EQ(describe(await(
                  [&](auto done) { GitManager::executeDiscard(gone, "README.md", folder, done); })),
              "error: Could not discard changes");
    std::optional<std::vector<ChangedFile>> files;
    GitManager::loadChangedFiles(gone, folder,
                                 [&](std::vector<ChangedFile> list) { files = list; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return files.has_value(); }, kDeadline));
    EXPECT_TRUE(files->empty());
}

}  // namespace
