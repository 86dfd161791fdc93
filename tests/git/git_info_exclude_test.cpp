/*
 * Checks in temporary folders that ensureListed puts a pattern into a repository's
 * .git/info/exclude. A table of starting contents goes through two calls per row, the second of
 * which must change nothing. Another test puts a symbolic link at each level of the path and
 * expects a refusal, and the last one makes a real commit to see the effect.
 */
#include "git/git_info_exclude.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "git_repo.h"
#include "test_support.h"

using namespace vantry;
namespace fs = std::filesystem;

namespace {

// The expected texts spell the pattern out as "/.vantry/", so a change of the constant fails the
// table.
constexpr std::string_view pattern = GitInfoExclude::vantryFolderPattern;

TEST(GitInfoExclude, ListsVantrysFolderOnceKeepingWhatIsThere) {
    struct Case {
        const char* name;
        std::optional<std::string> before;  // none: no info folder at all
        std::string after;
    };
    // A line counts as the pattern whatever its surrounding blanks and outer slashes, but a longer
    // path does not. The missing line feed has to be added first, or "*.log" and the pattern would
    // become one line, "*.log/.vantry/".
    const Case cases[] = {
        {"no info folder", std::nullopt, "/.vantry/\n"},
        {"an empty file", "", "/.vantry/\n"},
        {"git's own comments", "# git ls-files --others\n", "# git ls-files --others\n/.vantry/\n"},
        {"a last line without its line feed", "*.log", "*.log\n/.vantry/\n"},
        {"already listed as written", "/.vantry/\n", "/.vantry/\n"},
        {"already listed without slashes", ".vantry\n", ".vantry\n"},
        {"already listed with blanks", "  .vantry/ \n", "  .vantry/ \n"},
        {"a folder inside it is not the folder", ".vantry/uploads\n",
         ".vantry/uploads\n/.vantry/\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        fs::create_directories(dir / ".git");
        if (c.before) test::writeFile(dir / ".git/info/exclude", *c.before);
        EXPECT_TRUE(GitInfoExclude::ensureListed(dir.path().string(), pattern));
        EXPECT_EQ(test::readFile(dir / ".git/info/exclude"), c.after);
        // True means the pattern is listed, not that a line was added.
        EXPECT_TRUE(GitInfoExclude::ensureListed(dir.path().string(), pattern));
        EXPECT_EQ(test::readFile(dir / ".git/info/exclude"), c.after)
            << "a second call adds nothing";
    }
}

TEST(GitInfoExclude, NeverWritesThroughALink) {
    // Serves as a target for all three links: its own exclude file, its info folder, and the whole
    // folder in place of .git.
    test::TempDir outside;
    test::writeFile(outside / "exclude", "theirs\n");
    fs::create_directories(outside / "info");
    test::writeFile(outside / "info/exclude", "theirs\n");

    test::TempDir linkedFile;
    fs::create_directories(linkedFile / ".git/info");
    fs::create_symlink(outside / "exclude", linkedFile / ".git/info/exclude");
    test::TempDir linkedFolder;
    fs::create_directories(linkedFolder / ".git");
    fs::create_directory_symlink(outside / "info", linkedFolder / ".git/info");
    test::TempDir linkedGit;
    fs::create_directory_symlink(outside.path(), linkedGit / ".git");

    for (const auto* dir : {&linkedFile, &linkedFolder, &linkedGit})
        EXPECT_FALSE(GitInfoExclude::ensureListed(dir->path().string(), pattern));
    EXPECT_EQ(test::readFile(outside / "exclude"), "theirs\n");
    EXPECT_EQ(test::readFile(outside / "info/exclude"), "theirs\n");
}

// What the listing is for: a commit of everything leaves the dropped images out.
TEST(GitInfoExclude, DroppedImagesStayOutOfACommitOfEverything) {
    test::TempDir dir;
    test::gitInit(dir.path());
    test::writeFile(dir / "src/App.tsx", "app\n");
    test::writeFile(dir / ".vantry/uploads/drop-1.png", "\x89PNG");
    ASSERT_TRUE(GitInfoExclude::ensureListed(dir.path().string(), pattern));

    test::gitCommitAll(dir.path(), "everything");
    EXPECT_EQ(test::git(dir.path(), {"ls-files"}), "src/App.tsx\n");
}

}  // namespace
