/*
 * Checks where a dropped image is stored and when saving is refused. Each test builds a project in
 * a temporary folder, saves with a fixed time, and looks at both the returned path and the files
 * on disk. A taken name leads to the next number, while a folder that is a link or cannot be used
 * makes the save return nothing.
 */
#include "prompt/upload_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

using namespace vantry;
namespace fs = std::filesystem;

namespace {

// A fixed time handed to each save keeps the expected file names exact, whatever the clock says.
constexpr std::int64_t second = 1700000000;

}  // namespace

TEST(UploadFolder, NamesFollowTheSecondAndNeverReplaceAFile) {
    EXPECT_EQ(UploadFolder::fileName(second, 1), "drop-1700000000.png");
    EXPECT_EQ(UploadFolder::fileName(second, 2), "drop-1700000000-2.png");

    test::TempDir project;
    const auto first = UploadFolder::saveImage(project.path().string(), "first", second);
    // Same second as the save before, so the first name is taken and the count goes to 2; one
    // second later the plain name is free again.
    const auto next = UploadFolder::saveImage(project.path().string(), "second", second);
    const auto later = UploadFolder::saveImage(project.path().string(), "third", second + 1);
    ASSERT_TRUE(first && next && later);
    const fs::path folder = project / ".vantry" / "uploads";
    EXPECT_EQ(*first, folder / "drop-1700000000.png");
    EXPECT_EQ(*next, folder / "drop-1700000000-2.png");
    EXPECT_EQ(*later, folder / "drop-1700000001.png");
    EXPECT_EQ(test::readFile(*first), "first");
    EXPECT_EQ(test::readFile(*next), "second");

    // A file that is there already (even one of another origin) is left alone.
    test::writeFile(folder / "drop-1700000005.png", "old");
    // Lands on 1700000005, the name the "old" file holds.
    const auto beside = UploadFolder::saveImage(project.path().string(), "new", second + 5);
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->filename(), "drop-1700000005-2.png");
    EXPECT_EQ(test::readFile(folder / "drop-1700000005.png"), "old");
}

// The image is kept inside the project or not at all: a link standing in for either
// folder, or for the file name, must not carry the write elsewhere.
TEST(UploadFolder, RefusesLinksThatLeadOutOfTheProject) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; both
        // folders come in as arguments.
        void (*arrange)(const fs::path& project, const fs::path& outside);
    };
    const Case cases[] = {
        {".vantry is a link",
         [](const fs::path& project, const fs::path& outside) {
             fs::create_directory_symlink(outside, project / ".vantry");
         }},
        {"uploads is a link",
         [](const fs::path& project, const fs::path& outside) {
             fs::create_directory(project / ".vantry");
             fs::create_directory_symlink(outside, project / ".vantry" / "uploads");
         }},
        {"uploads is a link to a folder that does not exist yet",
         [](const fs::path& project, const fs::path& outside) {
             fs::create_directory(project / ".vantry");
             // The link's target is missing, so creating folders through it would make "later"
             // outside the project; the emptiness check below would catch that too.
             fs::create_directory_symlink(outside / "later", project / ".vantry" / "uploads");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir project;
        test::TempDir outside;
        c.arrange(project.path(), outside.path());
        EXPECT_FALSE(UploadFolder::saveImage(project.path().string(), "png", second));
        // A refusal alone is not enough: this proves that nothing was written through the link
        // before the save gave up.
        EXPECT_TRUE(fs::is_empty(outside.path()));
    }

    // A dangling link in the place of the first name is passed over, not followed.
    test::TempDir project;
    test::TempDir outside;
    fs::create_directories(project / ".vantry" / "uploads");
    // An existence check that follows links reports a dangling one as absent, so this name could
    // look free although writing to it would create the file outside.
    fs::create_symlink(outside / "planted.png",
                       project / ".vantry" / "uploads" / "drop-1700000000.png");
    const auto saved = UploadFolder::saveImage(project.path().string(), "png", second);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->filename(), "drop-1700000000-2.png");
    EXPECT_FALSE(fs::exists(outside / "planted.png"));
}

TEST(UploadFolder, NeedsAnAbsoluteProjectFolder) {
    // A relative path would depend on the working directory of the process, so it is refused like
    // an empty one.
    EXPECT_FALSE(UploadFolder::saveImage("", "png", second));
    EXPECT_FALSE(UploadFolder::saveImage("relative/project", "png", second));
    test::TempDir project;
    test::writeFile(project / "file", "x");
    // An absolute path is not enough either: this one names a plain file.
    EXPECT_FALSE(UploadFolder::saveImage((project / "file").string(), "png", second));
    // A ".vantry" that is a plain file cannot hold the folder.
    test::writeFile(project / ".vantry", "x");
    EXPECT_FALSE(UploadFolder::saveImage(project.path().string(), "png", second));
}
