/*
 * Replaces several files as one unit in a real temporary folder. Files are queued with their
 * located place and new bytes, staged without touching the targets, and then committed; staging
 * and committing give back a failure with a label and a reason, or nothing on success. Both tests
 * turn a target into a folder part-way to force a failure, then check that the old contents stand
 * and no working files remain.
 */
#include "platform/file_set_replacement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

using namespace vantry;
namespace fs = std::filesystem;

namespace {

class FileSetReplacementTest : public testing::Test {
  protected:
    void write(const std::string& relative, const std::string& bytes) {
        test::writeFile(dir / relative, bytes);
    }
    std::string read(const std::string& relative) const { return test::readFile(dir / relative); }

    // An ASSERT in a helper leaves only the helper, so a path outside the tree marks the test as
    // failed and is not queued, while the test body runs on.
    void add(FileSetReplacement& replacement, const std::string& relative,
             const std::string& bytes) {
        const auto place = tree.locate((dir / relative).string());
        ASSERT_EQ(place.kind, ContainedTree::Place::Kind::inside) << relative;
        replacement.add(relative, place, SharedBytes(bytes));
    }

    // A name that begins with .vantry- counts as a leftover; rfind with position 0 can match only
    // at the start.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            if (entry.path().filename().string().rfind(".vantry-", 0) == 0)
                found.push_back(entry.path().string());
        }
        return found;
    }

    test::TempDir dir;
    // Built from dir.path(), so it has to stay declared after dir: members are initialised in
    // declaration order.
    ContainedTree tree{{dir.path().string()}};
};

// When putting one file in place fails, those already replaced get their old files back,
// byte for byte and with their mode, and nothing of the attempt is left behind.
TEST_F(FileSetReplacementTest, AFailedPutInPlaceBringsTheReplacedFilesBack) {
    // The byte 0xff never occurs in valid UTF-8, so a text conversion on the way would show in the
    // comparison.
    write("src/a.ts", std::string("old a \xff", 7));
    write("src/b/c.ts", "old c");
    write("src/d.ts", "old d");
    ::chmod((dir / "src/a.ts").c_str(), 0751);
    struct stat before {};
    ::stat((dir / "src/a.ts").c_str(), &before);

    FileSetReplacement replacement(tree);
    add(replacement, "src/a.ts", "new a");
    add(replacement, "src/new.ts", "created");
    add(replacement, "src/b/c.ts", "new c");
    add(replacement, "src/d.ts", "new d");
    ASSERT_FALSE(replacement.stage());
    EXPECT_EQ(read("src/a.ts"), std::string("old a \xff", 7)) << "staging replaces nothing";

    // Something takes a target's place between staging and putting in place.
    fs::remove(dir / "src/b/c.ts");
    // The path now names a folder with a file in it, which a plain file cannot be renamed over.
    // src/a.ts and src/new.ts were added before it, src/d.ts after it.
    write("src/b/c.ts/inside.txt", "a folder now");

    const auto failure = replacement.commit();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->label, "src/b/c.ts");
    EXPECT_EQ(failure->reason, "Is a directory");
    EXPECT_EQ(read("src/a.ts"), std::string("old a \xff", 7));
    EXPECT_FALSE(fs::exists(dir / "src/new.ts")) << "a file that was not there is gone again";
    EXPECT_EQ(read("src/d.ts"), "old d");
    EXPECT_EQ(read("src/b/c.ts/inside.txt"), "a folder now");
    struct stat after {};
    ::stat((dir / "src/a.ts").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the very same file is back";
    EXPECT_EQ(after.st_mode & 07777, 0751u);
    EXPECT_TRUE(leftovers().empty()) << testing::PrintToString(leftovers());
}

TEST_F(FileSetReplacementTest, AStagingFailureReplacesNothingAndLeavesNothing) {
    write("src/a.ts", "old a");
    write("src/b.ts", "old b");
    FileSetReplacement replacement(tree);
    add(replacement, "src/a.ts", "new a");
    add(replacement, "src/b.ts", "new b");
    // The target became a folder before anything was written.
    fs::remove(dir / "src/b.ts");
    fs::create_directories(dir / "src/b.ts");

    const auto failure = replacement.stage();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->label, "src/b.ts");
    EXPECT_EQ(failure->reason, "Is a directory");
    EXPECT_EQ(read("src/a.ts"), "old a");
    EXPECT_TRUE(leftovers().empty()) << testing::PrintToString(leftovers());
}

}  // namespace
