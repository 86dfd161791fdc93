// The pull preview and the backup stash against real git: a bare repository plays origin
// and a second clone plays the team.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "git/git_manager.h"
#include "git/git_operations.h"
#include "git/pull_backup.h"
#include "git_team_fixture.h"

using namespace vantry;
using namespace vantry::test;
namespace fs = std::filesystem;

namespace {

class PullPreviewTest : public GitTeamTest {};

// ---- pull preview ----

TEST_F(PullPreviewTest, ThePreviewListsIncomingCommitsOldestFirstAndOverlapsFirst) {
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
    // where one is incoming (which counts: the pull will not overwrite it).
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
    EXPECT_EQ(files,
              (std::vector<std::string>{"M README.md local", "A added.txt local",
                                        "M src/App.tsx local", "D gone.txt", "R renamed.txt"}));
    EXPECT_EQ(built->conflictCount, 3);
}

TEST_F(PullPreviewTest, ThePreviewIsEmptyWhenLevelAndNoneWithoutARemoteBranch) {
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

// The backup a pull takes before it rebases: none without local work, and with it a stash
// named with the time, whose commit is the newest stash, the files back as HEAD has them.
TEST_F(PullPreviewTest, TheBackupStashIsMadeOnlyWhenThereIsWork) {
    const auto nothing = PullBackup::take(mine().string(), {});
    ASSERT_TRUE(std::holds_alternative<PullBackup::Taken>(nothing));
    EXPECT_TRUE(std::get<PullBackup::Taken>(nothing).commit.empty());
    EXPECT_EQ(stashList(), "");

    test::writeFile(mine() / "README.md", "# changed\n");
    const auto kept = PullBackup::take(mine().string(), {});
    ASSERT_TRUE(std::holds_alternative<PullBackup::Taken>(kept));
    const auto& taken = std::get<PullBackup::Taken>(kept);
    ASSERT_FALSE(taken.commit.empty());
    EXPECT_EQ(taken.commit + "\n", git(mine(), {"rev-parse", "stash@{0}"}));
    EXPECT_TRUE(std::regex_search(
        stashList(), std::regex(R"(Vantry backup before pull \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\n)")))
        << stashList();
    EXPECT_EQ(test::readFile(mine() / "README.md"), "# demo\n");
}

// What a pull does with the backup it keeps is in the situations of team_workflow_test.

}  // namespace
