// The changed-files list and the discard of its entries on real repositories (a bare origin,
// a teammate's clone, the user's project): each row makes a situation, lists and discards
// through the git manager, and checks the working tree's bytes, the index, the stash,
// origin, the desktop's trash and the texts the user reads.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "git/git_manager.h"
#include "git_team_fixture.h"
#include "tracking/working_tree_diff.h"

using namespace vantry;
using namespace vantry::test;
namespace fs = std::filesystem;

namespace {

// What one row of the list shows, in a form a failed comparison prints.
std::string rowText(const ChangedFile& file) {
    std::string text =
        file.path + " +" + std::to_string(file.added) + " -" + std::to_string(file.removed);
    if (file.renamedFrom) text += " (from " + *file.renamedFrom + ")";
    if (file.isSubmodule) text += " (submodule)";
    return text;
}

std::vector<std::string> rowTexts(const std::vector<ChangedFile>& files) {
    std::vector<std::string> texts;
    for (const auto& file : files) texts.push_back(rowText(file));
    return texts;
}

// Git must not find a repository above the test's own folders (the temporary folder may lie
// inside one). Set before any thread starts: each git that the workers start reads the
// environment, and changing it while they do can crash the program.
const bool gitStopsAtTheTemporaryFolder = [] {
    return ::setenv("GIT_CEILING_DIRECTORIES", fs::canonical(fs::temp_directory_path()).c_str(),
                    1) == 0;
}();

// The desktop's trash of this test's own data folder.
fs::path trash() { return fs::path(g_get_user_data_dir()) / "Trash"; }

// The bytes of every file below the folder, by relative path; a link as "-> " and the name
// of what it points at.
std::map<std::string, std::string> treeOf(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    if (!fs::exists(fs::symlink_status(folder))) return tree;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        const auto relative = it->path().lexically_relative(folder).string();
        if (it->path().filename() == ".git") {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink())
            tree[relative] = "-> " + fs::read_symlink(it->path()).filename().string();
        else if (it->is_regular_file())
            tree[relative] = readFile(it->path());
    }
    return tree;
}

class WorkingTreeTableTest : public GitTeamTest {
  protected:
    void SetUp() override {
        GitTeamTest::SetUp();
        fs::remove_all(trash());
    }

    ChangedFilesListing list() {
        std::optional<ChangedFilesListing> listing;
        manager->listChangedFiles([&](ChangedFilesListing answer) { listing = std::move(answer); });
        EXPECT_TRUE(runMainLoopUntil([&] { return listing.has_value(); }, kDeadline));
        return listing.value_or(ChangedFilesListing{});
    }

    std::optional<ChangedFile> listed(const std::string& path) {
        for (const auto& file : list().files)
            if (file.path == path) return file;
        return std::nullopt;
    }

    GitOperationResult discardEntry(const ChangedFile& file) {
        return await([&](auto done) { manager->discardChanges(file, done); });
    }

    // What stays the same through every discard: nothing half-merged, no stash, origin as
    // the project began.
    void expectNothingElseTouched() {
        EXPECT_EQ(git(mine(), {"ls-files", "-u"}), "");
        EXPECT_EQ(stashList(), "");
        EXPECT_EQ(originLog(), "first\n");
    }
};

// ---- discarding, row by row ----

struct DiscardCase {
    const char* name;  // the test's name
    // Makes the situation in the project; gets the folder outside it as well.
    std::function<void(const fs::path& project, const fs::path& outside)> setUp;
    // The list as the sheet shows it, and the entry discarded.
    std::vector<std::string> listedRows;
    std::string discarded;
    // What the diff of that entry shows (each text must be in it) and must not.
    std::vector<std::string> diffShows;
    std::vector<std::string> diffLacks;
    std::string result;
    // The project's files after, and what reached the trash (bytes by path below
    // Trash/files).
    std::map<std::string, std::string> treeAfter;
    std::map<std::string, std::string> trashed;
    std::string statusAfter;
    // The entry as a list read earlier named it: a rename since committed.
    std::optional<std::string> staleRenamedFrom{};
};

// In an expected tree: the file is there, whatever it holds.
const std::string anyBytes = "(any bytes)";

// The tree with the files whose bytes do not matter marked so.
std::map<std::string, std::string> asExpected(std::map<std::string, std::string> tree,
                                              const std::map<std::string, std::string>& expected) {
    for (auto& [path, bytes] : tree)
        if (auto found = expected.find(path); found != expected.end() && found->second == anyBytes)
            bytes = anyBytes;
    return tree;
}

const std::map<std::string, std::string> committedTree = {
    {"README.md", "# demo\n"}, {"src/App.tsx", "one\ntwo\nthree\nfour\nfive\n"}};

std::map<std::string, std::string> committedPlus(std::map<std::string, std::string> more) {
    auto tree = committedTree;
    tree.merge(more);
    return tree;
}

// A project of its own, added to the user's as the submodule "lib" and committed there, whose
// own history then moves on.
void addSubmoduleThatMovesOn(const fs::path& project, const fs::path& outside) {
    const auto lib = outside / "lib";
    gitInit(lib);
    writeFile(lib / "s.txt", "s\n");
    gitCommitAll(lib, "lib");
    git(project,
        {"-c", "protocol.file.allow=always", "submodule", "add", "-q", lib.string(), "lib"});
    git(project, {"commit", "-q", "-m", "add lib"});
    writeFile(project / "lib/s.txt", "s changed\n");
    gitCommitAll(project / "lib", "lib moves on");
}

class DiscardTableTest : public WorkingTreeTableTest,
                         public testing::WithParamInterface<DiscardCase> {};

const DiscardCase discardCases[] = {
    {.name = "NewFileGoesToTheTrashWhole",
     .setUp = [](const fs::path& p, const fs::path&) { writeFile(p / "notes.txt", "a\nb\n"); },
     .listedRows = {"notes.txt +1 -0"},
     .discarded = "notes.txt",
     .diffShows = {"@@ -0,0 +1,2 @@", "+a\n+b"},
     .diffLacks = {},
     .result = "success: Changes discarded",
     .treeAfter = committedTree,
     .trashed = {{"notes.txt", "a\nb\n"}},
     .statusAfter = ""},
    {.name = "NewFolderIsOneEntryAndGoesToTheTrashWithAllItHolds",
     .setUp =
         [](const fs::path& p, const fs::path&) {
             writeFile(p / "src/components/Button.tsx", "button\n");
             writeFile(p / "src/components/deep/Card.tsx", "card\n");
         },
     .listedRows = {"src/components/ +1 -0"},
     .discarded = "src/components/",
     .diffShows = {"@@ -0,0 +1 @@ src/components/Button.tsx", "+button",
                   "@@ -0,0 +1 @@ src/components/deep/Card.tsx", "+card"},
     .diffLacks = {},
     .result = "success: Changes discarded",
     .treeAfter = committedTree,
     .trashed = {{"components/Button.tsx", "button\n"}, {"components/deep/Card.tsx", "card\n"}},
     .statusAfter = ""},
    {.name = "NewFileAddedToTheIndexLeavesItAndGoesToTheTrash",
     .setUp =
         [](const fs::path& p, const fs::path&) {
             writeFile(p / "added.ts", "x\ny\n");
             git(p, {"add", "added.ts"});
         },
     .listedRows = {"added.ts +2 -0"},
     .discarded = "added.ts",
     .diffShows = {"+x\n+y"},
     .diffLacks = {},
     .result = "success: Changes discarded",
     .treeAfter = committedTree,
     .trashed = {{"added.ts", "x\ny\n"}},
     .statusAfter = ""},
    {.name = "NewLinkIsTrashedItselfNeverWhatItPointsAt",
     .setUp =
         [](const fs::path& p, const fs::path& outside) {
             writeFile(outside / "secret.txt", "keep me\n");
             fs::create_symlink(outside / "secret.txt", p / "link.txt");
         },
     .listedRows = {"link.txt +1 -0"},
     .discarded = "link.txt",
     .diffShows = {"secret.txt"},
     .diffLacks = {"keep me"},
     .result = "success: Changes discarded",
     .treeAfter = committedTree,
     .trashed = {{"link.txt", "-> secret.txt"}},
     .statusAfter = ""},
    {.name = "ChangedFileComesBackAsTheLastCommitHasIt",
     .setUp =
         [](const fs::path& p, const fs::path&) {
             writeFile(p / "src/App.tsx", "one\nTWO\nthree\nfour\nfive\n");
         },
     .listedRows = {"src/App.tsx +1 -1"},
     .discarded = "src/App.tsx",
     .diffShows = {"-two", "+TWO"},
     .diffLacks = {},
     .result = "success: Changes discarded",
     .treeAfter = committedTree,
     .trashed = {},
     .statusAfter = ""},
    {.name = "RenameInTheIndexIsListedUnderItsNewNameAndUndoneOnBoth",
     .setUp =
         [](const fs::path& p, const fs::path&) {
             git(p, {"mv", "src/App.tsx", "src/Main.tsx"});
             writeFile(p / "src/Main.tsx", "one\ntwo\nthree\nfour\nFIVE\n");
         },
     .listedRows = {"src/Main.tsx +1 -1 (from src/App.tsx)"},
     .discarded = "src/Main.tsx",
     .diffShows = {"-five", "+FIVE"},
     .diffLacks = {"+one"},
     .result = "success: Changes discarded",
     .treeAfter = committedTree,
     .trashed = {{"Main.tsx", "one\ntwo\nthree\nfour\nFIVE\n"}},
     .statusAfter = ""},
    {.name = "SubmoduleIsMarkedAndNeverReportedDiscarded",
     .setUp = addSubmoduleThatMovesOn,
     .listedRows = {"lib +1 -1 (submodule)"},
     .discarded = "lib",
     .diffShows = {"Subproject commit"},
     .diffLacks = {},
     .result = "error: lib is a submodule: its changes are made inside it and cannot be "
               "discarded here.",
     .treeAfter = committedPlus({{".gitmodules", anyBytes}, {"lib/s.txt", "s changed\n"}}),
     .trashed = {},
     .statusAfter = " M lib\n"},
    {.name = "NewFileStaysWhenTheTrashCannotTakeIt",
     .setUp =
         [](const fs::path& p, const fs::path&) {
             writeFile(p / "notes.txt", "a\n");
             // A file where the trash's folder would be: the trash cannot be made.
             writeFile(trash(), "not a folder\n");
         },
     .listedRows = {"notes.txt +1 -0"},
     .discarded = "notes.txt",
     .diffShows = {"+a"},
     .diffLacks = {},
     .result = "error: Could not move notes.txt to the trash (",
     .treeAfter = committedPlus({{"notes.txt", "a\n"}}),
     .trashed = {},
     .statusAfter = "?? notes.txt\n"},
    {.name = "RenameCommittedSinceTheListWasReadIsNotTrashed",
     .setUp =
         [](const fs::path& p, const fs::path&) {
             git(p, {"mv", "src/App.tsx", "src/Main.tsx"});
             git(p, {"commit", "-q", "-m", "rename"});
         },
     .listedRows = {},
     .discarded = "src/Main.tsx",
     .diffShows = {},
     .diffLacks = {},
     .result = "success: Changes discarded",
     .treeAfter = {{"README.md", "# demo\n"}, {"src/Main.tsx", "one\ntwo\nthree\nfour\nfive\n"}},
     .trashed = {},
     .statusAfter = "",
     .staleRenamedFrom = "src/App.tsx"},
    {.name = "FileGitHasNeverHeardOfIsReported",
     .setUp = [](const fs::path&, const fs::path&) {},
     .listedRows = {},
     .discarded = "no-such-file.txt",
     .diffShows = {},
     .diffLacks = {},
     .result = "error: Could not discard changes",
     .treeAfter = committedTree,
     .trashed = {},
     .statusAfter = ""},
};

TEST_P(DiscardTableTest, ListsDiffsAndDiscards) {
    const DiscardCase& c = GetParam();
    const fs::path outside = temp / "outside";
    c.setUp(mine(), outside);
    const auto before = list();
    EXPECT_FALSE(before.failure) << before.failure.value_or("");
    EXPECT_EQ(rowTexts(before.files), c.listedRows);

    const std::string diff = WorkingTreeDiff::unifiedDiff(mine().string(), c.discarded);
    for (const auto& shown : c.diffShows) EXPECT_NE(diff.find(shown), std::string::npos) << diff;
    for (const auto& lacking : c.diffLacks)
        EXPECT_EQ(diff.find(lacking), std::string::npos) << diff;

    auto entry = listed(c.discarded).value_or(ChangedFile{.path = c.discarded});
    if (c.staleRenamedFrom) entry.renamedFrom = c.staleRenamedFrom;
    const std::string result = describe(discardEntry(entry));
    // A failure of the trash ends in the trash's own words.
    if (c.result.ends_with("(")) {
        EXPECT_TRUE(result.starts_with(c.result)) << result;
        EXPECT_TRUE(result.ends_with("), so it was kept.")) << result;
    } else {
        EXPECT_EQ(result, c.result);
    }
    EXPECT_EQ(asExpected(treeOf(mine()), c.treeAfter), c.treeAfter);
    EXPECT_EQ(treeOf(trash() / "files"), c.trashed);
    // Each thing trashed can be put back: the trash knows where it came from.
    for (const auto& entry : treeOf(trash() / "files")) {
        const auto name = fs::path(entry.first).begin()->string();
        const auto info = readFile(trash() / "info" / (name + ".trashinfo"));
        EXPECT_NE(info.find("Path="), std::string::npos) << info;
    }
    if (fs::exists(outside / "secret.txt")) {
        EXPECT_EQ(readFile(outside / "secret.txt"), "keep me\n");
    }
    EXPECT_EQ(status(), c.statusAfter);
    expectNothingElseTouched();
}

INSTANTIATE_TEST_SUITE_P(Rows, DiscardTableTest, testing::ValuesIn(discardCases),
                         [](const testing::TestParamInfo<DiscardCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- listing ----

struct ListingCase {
    const char* name;
    std::function<void(const fs::path& project)> setUp;
    std::vector<std::string> rows;
    std::optional<std::string> failure;
};

const ListingCase listingCases[] = {
    {.name = "RepositoryWithoutCommitsListsItsNewFilesAndIsNoFailure",
     .setUp =
         [](const fs::path& p) {
             fs::remove_all(p / ".git");
             gitInit(p);
         },
     .rows = {"README.md +1 -0", "src/ +1 -0"},
     .failure = std::nullopt},
    {.name = "BrokenIndexIsAFailureNotAnEmptyList",
     .setUp =
         [](const fs::path& p) {
             writeFile(p / "README.md", "# changed\n");
             writeFile(p / ".git/index", "not an index");
         },
     .rows = {},
     .failure = ".git/index: index file smaller than expected"},
    {.name = "FolderThatIsNoLongerARepositoryIsAFailure",
     .setUp = [](const fs::path& p) { fs::remove_all(p / ".git"); },
     .rows = {},
     .failure = "This folder is not a git repository."},
};

class ListingTableTest : public WorkingTreeTableTest,
                         public testing::WithParamInterface<ListingCase> {};

TEST_P(ListingTableTest, ListsOrSaysWhyNot) {
    const ListingCase& c = GetParam();
    c.setUp(mine());
    const auto listing = list();
    EXPECT_EQ(rowTexts(listing.files), c.rows);
    EXPECT_EQ(listing.failure, c.failure);
    // A failed listing is not kept: the next request asks git again.
    if (c.failure) {
        bool answeredAtOnce = false;
        manager->listChangedFiles([&](ChangedFilesListing) { answeredAtOnce = true; });
        EXPECT_FALSE(answeredAtOnce);
        runMainLoopUntil([&] { return answeredAtOnce; }, kDeadline);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ListingTableTest, testing::ValuesIn(listingCases),
                         [](const testing::TestParamInfo<ListingCase>& info) {
                             return std::string(info.param.name);
                         });

// Files changed on disk are listed by the next request, though the last list is younger
// than the cache's five seconds, once the watcher's report has cleared it; a listing that
// was running when it did is not kept either.
TEST_F(WorkingTreeTableTest, ListAfterAReportedChangeIsNeverOlderThanTheChange) {
    auto clock =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    GitManager::Options options;
    options.clock = [clock] { return *clock; };
    options.isSignedIn = [] { return true; };
    manager = std::make_shared<GitManager>(options);
    manager->setProjectPath(mine().string());

    EXPECT_EQ(rowTexts(list().files), std::vector<std::string>{});
    writeFile(mine() / "src/New.tsx", "new\n");
    bool servedAtOnce = false;
    manager->listChangedFiles([&](ChangedFilesListing) { servedAtOnce = true; });
    EXPECT_TRUE(servedAtOnce) << "without a report the young list is served";

    manager->clearChangedFilesCache();
    EXPECT_EQ(rowTexts(list().files), std::vector<std::string>{"src/New.tsx +1 -0"});

    // A listing under way when files change again is answered, but not kept.
    writeFile(mine() / "README.md", "# changed\n");
    manager->clearChangedFilesCache();
    std::optional<ChangedFilesListing> running;
    manager->listChangedFiles([&](ChangedFilesListing answer) { running = std::move(answer); });
    ASSERT_FALSE(running) << "the report cleared the list, so git runs";
    writeFile(mine() / "README.md", "# changed again\n");
    manager->clearChangedFilesCache();
    ASSERT_TRUE(runMainLoopUntil([&] { return running.has_value(); }, kDeadline));
    bool keptRunning = false;
    manager->listChangedFiles([&](ChangedFilesListing) { keptRunning = true; });
    EXPECT_FALSE(keptRunning) << "the listing that ran across the change was not kept";
    runMainLoopUntil([&] { return keptRunning; }, kDeadline);
    EXPECT_EQ(rowTexts(list().files),
              (std::vector<std::string>{"README.md +1 -1", "src/New.tsx +1 -0"}));

    // And the commit sheet's count, which asks the same list, follows as well.
    std::optional<std::vector<ChangedFile>> counted;
    manager->getChangedFiles([&](std::vector<ChangedFile> files) { counted = std::move(files); });
    ASSERT_TRUE(counted) << "kept since nothing changed";
    EXPECT_EQ(counted->size(), 2u);
}

}  // namespace
