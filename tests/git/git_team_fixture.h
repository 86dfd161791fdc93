#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "git/git_manager.h"
#include "git_repo.h"
#include "platform/main_queue.h"
#include "test_support.h"

namespace vantry::test {

namespace fs = std::filesystem;

inline constexpr auto kDeadline = std::chrono::seconds(60);

// A result as one line, for comparisons that show what came instead.
inline std::string describe(const GitOperationResult& result) {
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
        case GitOperationResult::Kind::pulledWithOverlaps: {
            std::string text = "pulled with overlaps:";
            for (const auto& overlap : result.overlaps()) {
                text += " " + overlap.path;
                switch (overlap.kind) {
                    case PulledOverlap::Kind::bothVersions:
                        break;
                    case PulledOverlap::Kind::teamVersionKept:
                        text += " (team's version kept)";
                        break;
                    case PulledOverlap::Kind::backAfterDeletion:
                        text += " (back after your deletion)";
                        break;
                    case PulledOverlap::Kind::deletedByTeam:
                        text += " (deleted by the team)";
                        break;
                }
            }
            return text;
        }
    }
    return "?";
}

// A project with a team: a bare repository plays origin, "mine" is the user's clone with a
// git manager opened on it, and "team" a second clone that pushes work of its own. Public,
// so that the rows of a table of situations can reach it.
class GitTeamTest : public testing::Test {
  public:
    void SetUp() override {
        MainQueue::adoptCurrentThreadAsMain();
        gitInitBare(origin());
        git(temp.path(), {"clone", "-q", origin().string(), mine().string()}, true);
        writeFile(mine() / "README.md", "# demo\n");
        writeFile(mine() / "src/App.tsx", "one\ntwo\nthree\nfour\nfive\n");
        gitCommitAll(mine(), "first");
        git(mine(), {"push", "-q", "-u", "origin", "main"});
        git(temp.path(), {"clone", "-q", origin().string(), team().string()});
        manager = open(mine());
    }

    std::shared_ptr<GitManager> open(
        const fs::path& folder,
        std::chrono::milliseconds operationTimeout = GitManager::Options{}.operationTimeout) {
        GitManager::Options options;
        options.isSignedIn = [this] { return signedIn; };
        options.operationTimeout = operationTimeout;
        options.gitEnvironment = gitEnvironment;
        auto opened = std::make_shared<GitManager>(options);
        published(*opened, [&] { opened->setProjectPath(folder.string()); });
        return opened;
    }

    // Refreshes the manager's status and waits until it has published.
    static void settle(GitManager& manager) {
        published(manager, [&] { manager.refreshStatus(); });
    }

    // Runs the action, then waits until the manager has published and no refresh of its
    // runs any more: one asked for while another ran is only started once that one is done,
    // and its git commands would otherwise go on beside the test's own.
    static void published(GitManager& manager, const std::function<void()>& action) {
        bool changed = false;
        auto connection = manager.signalChanged().connect([&] { changed = true; });
        action();
        EXPECT_TRUE(
            runMainLoopUntil([&] { return changed && !manager.isRefreshingStatus(); }, kDeadline));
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
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, kDeadline));
        EXPECT_EQ(answers, 1);
        return result.value_or(GitOperationResult::error("no answer"));
    }

    GitOperationResult commit(const std::string& message) {
        return await([&](auto done) { manager->commit(message, done); });
    }
    GitOperationResult push() {
        return await([&](auto done) { manager->push(done); });
    }
    GitOperationResult pull() {
        return await([&](auto done) { manager->pull(done); });
    }
    GitOperationResult discard(const std::string& file) {
        return await([&](auto done) { manager->discardChanges(file, done); });
    }
    std::optional<PullPreview> preview() {
        std::optional<std::optional<PullPreview>> answer;
        manager->buildPullPreview([&](std::optional<PullPreview> built) { answer = built; });
        EXPECT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }, kDeadline));
        return answer.value_or(std::nullopt);
    }

    // The team commits what the change wrote, as the author given, and pushes it.
    void teamPushes(const std::function<void(const fs::path&)>& change, const std::string& message,
                    const std::string& author = "Team Mate") {
        change(team());
        git(team(), {"add", "-A"});
        git(team(),
            {"commit", "-q", "--author=" + author + " <team@vantry.invalid>", "-m", message});
        git(team(), {"push", "-q", "origin", "main"});
    }

    std::string stashList() { return git(mine(), {"stash", "list"}); }
    std::string status() { return git(mine(), {"status", "--porcelain"}); }
    std::string originLog() { return git(origin(), {"log", "--format=%s", "main"}); }
    bool rebaseInProgress() {
        return fs::exists(mine() / ".git/rebase-merge") || fs::exists(mine() / ".git/rebase-apply");
    }

    fs::path origin() const { return temp / "origin.git"; }
    fs::path mine() const { return temp / "mine"; }
    fs::path team() const { return temp / "team"; }

    TempDir temp;
    bool signedIn = true;
    // Further variables for the git of managers opened from now on.
    std::map<std::string, std::string> gitEnvironment;
    std::shared_ptr<GitManager> manager;
};

}  // namespace vantry::test
