#include "platform/contained_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

using namespace vantry;
namespace fs = std::filesystem;
using Kind = ContainedTree::Place::Kind;
using ReadKind = ContainedTree::FileRead::Kind;

namespace {

TEST(ContainedTreeTest, PathsAreReadOnlyWhereTheyStayInside) {
    test::TempDir project;
    test::TempDir outside;
    test::writeFile(outside / "secret.ts", "outside");
    test::writeFile(project / "src/App.tsx", "app");
    test::writeFile(project / "src/real/target.ts", "target");
    fs::create_directories(project / "src/folder.ts");
    fs::create_symlink("real/target.ts", project / "src/near.ts");
    fs::create_symlink(outside / "secret.ts", project / "src/far.ts");
    fs::create_symlink("missing.ts", project / "src/dangling.ts");
    fs::create_symlink(outside.path(), project / "lib");
    const ContainedTree tree({project.path().string()});

    struct Case {
        const char* path;
        Kind place;
        ReadKind read;
        const char* bytes;
    };
    for (const auto& c : {
             Case{"src/App.tsx", Kind::inside, ReadKind::bytes, "app"},
             Case{"src/near.ts", Kind::inside, ReadKind::bytes, "target"},
             Case{"src/new.ts", Kind::inside, ReadKind::missing, ""},
             Case{"src/gone/new.ts", Kind::missingFolder, ReadKind::missing, ""},
             Case{"src/folder.ts", Kind::inside, ReadKind::notAFile, ""},
             Case{"src/far.ts", Kind::outside, ReadKind::refused, ""},
             Case{"src/dangling.ts", Kind::danglingLink, ReadKind::refused, ""},
             Case{"lib/secret.ts", Kind::outside, ReadKind::refused, ""},
             Case{"lib/new.ts", Kind::outside, ReadKind::refused, ""},
         }) {
        const auto read = tree.readFile((project / c.path).string());
        EXPECT_EQ(read.place.kind, c.place) << c.path;
        EXPECT_EQ(read.kind, c.read) << c.path;
        EXPECT_EQ(read.bytes, c.bytes) << c.path;
    }
    EXPECT_EQ(tree.locate((project / "src/near.ts").string()).name, "target.ts");

    // A root given through a link of its own is the folder it leads to.
    test::TempDir elsewhere;
    fs::create_symlink(project.path(), elsewhere / "alias");
    const ContainedTree aliased({(elsewhere / "alias").string() + "/"});
    const auto viaAlias = aliased.readFile((elsewhere / "alias/src/App.tsx").string());
    EXPECT_EQ(viaAlias.kind, ReadKind::bytes);
    EXPECT_EQ(viaAlias.place.folder, (project / "src").string());
    EXPECT_EQ(aliased.readFile((elsewhere / "alias/src/far.ts").string()).kind, ReadKind::refused);
}

// A folder swapped for a link after it was located is not followed.
TEST(ContainedTreeTest, AFolderSwappedForALinkAfterTheCheckIsRefused) {
    test::TempDir project;
    test::TempDir outside;
    test::writeFile(project / "src/parts/Widget.tsx", "inside");
    test::writeFile(outside / "Widget.tsx", "outside");
    const ContainedTree tree({project.path().string()});
    const auto place = tree.locate((project / "src/parts/Widget.tsx").string());
    ASSERT_EQ(place.kind, Kind::inside);

    fs::remove_all(project / "src/parts");
    fs::create_symlink(outside.path(), project / "src/parts");
    EXPECT_FALSE(tree.openFolder(place.folder));
    EXPECT_TRUE(tree.openFolder((project / "src").string()));
    EXPECT_FALSE(tree.openFolder(outside.path().string()));
}

}  // namespace
