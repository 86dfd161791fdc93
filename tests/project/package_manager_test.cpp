/*
 * Checks package manager detection, the search for the monorepo root and the two install checks
 * against small folder trees built on disk. The two table-driven tests give each case a TempDir of
 * its own, fill it with empty files through createAll and then ask about one folder. Since the
 * marker and lock files there are empty, their names and places must decide the answer, not their
 * contents.
 */
#include "project/package_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "project/dependency_manager.h"
#include "test_support.h"

using namespace vantry;

namespace {

struct DetectionCase {
    const char* name;
    std::vector<std::string> files;  // relative to the temporary root
    std::string folder;              // the folder asked about, relative ("" = the root)
    PackageManager expected;
};

// Nested names such as apps/web/package.json come without their folders being made first, so this
// relies on writeFile to create the parents.
void createAll(const test::TempDir& dir, const std::vector<std::string>& files) {
    for (const auto& file : files) test::writeFile(dir / file, "");
}

// The empty name is handled apart because joining a std::filesystem path with an empty one appends
// a separator, and the folder would then be asked about with a trailing slash.
std::string folderIn(const test::TempDir& dir, const std::string& relative) {
    return relative.empty() ? dir.path().string() : (dir / relative).string();
}

}  // namespace

// The pair cases fix the rank of lock files in one folder: pnpm, bun, yarn, npm. For apps/web
// below turbo.json and yarn.lock, the folder itself has no lock file, the marker makes the top
// folder the root, and the lock file there gives yarn.
TEST(PackageManager, DetectsTheManagerFromLockFilesNearAndAbove) {
    const std::vector<DetectionCase> cases = {
        {"no lock file anywhere", {"package.json"}, "", PackageManager::npm},
        {"pnpm lock", {"pnpm-lock.yaml"}, "", PackageManager::pnpm},
        {"bun lock", {"bun.lockb"}, "", PackageManager::bun},
        {"yarn lock", {"yarn.lock"}, "", PackageManager::yarn},
        {"npm lock", {"package-lock.json"}, "", PackageManager::npm},
        {"pnpm beats yarn", {"pnpm-lock.yaml", "yarn.lock"}, "", PackageManager::pnpm},
        {"bun beats yarn", {"bun.lockb", "yarn.lock"}, "", PackageManager::bun},
        {"pnpm beats bun", {"pnpm-lock.yaml", "bun.lockb"}, "", PackageManager::pnpm},
        {"yarn beats npm", {"yarn.lock", "package-lock.json"}, "", PackageManager::yarn},
        {"turbo root two folders up decides",
         {"turbo.json", "yarn.lock", "apps/web/package.json"},
         "apps/web",
         PackageManager::yarn},
        {"pnpm workspace root",
         {"pnpm-workspace.yaml", "pnpm-lock.yaml"},
         "packages/ui",
         PackageManager::pnpm},
        {"nx root with bun", {"nx.json", "bun.lockb"}, "apps/site", PackageManager::bun},
        {"the folder's own lock file wins over the root's",
         {"turbo.json", "pnpm-lock.yaml", "apps/web/package-lock.json"},
         "apps/web",
         PackageManager::npm},
        {"a lock file above without a workspace marker is not used",
         {"yarn.lock"},
         "apps/web",
         PackageManager::npm},
        {"a fresh pnpm workspace names pnpm", {"pnpm-workspace.yaml"}, "", PackageManager::pnpm},
        {"so does its member", {"pnpm-workspace.yaml"}, "apps/web", PackageManager::pnpm},
        {"a lock file outweighs the workspace file",
         {"pnpm-workspace.yaml", "yarn.lock"},
         "",
         PackageManager::yarn},
        {"the root's npm lock gives npm",
         {"lerna.json", "package-lock.json"},
         "packages/a",
         PackageManager::npm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        createAll(dir, c.files);
        const std::string folder = folderIn(dir, c.folder);
        // Some cases ask about a folder that none of their files lies in, such as packages/ui.
        // Where the folder already exists, the call changes nothing and reports no error.
        std::filesystem::create_directories(folder);
        EXPECT_EQ(detectPackageManager(folder), c.expected);
    }
}

TEST(PackageManager, NamesAndInstallCommands) {
    EXPECT_EQ(packageManagerName(PackageManager::pnpm), "pnpm");
    EXPECT_EQ(packageManagerInstallCommand(PackageManager::pnpm), "pnpm install");
    EXPECT_EQ(packageManagerInstallCommand(PackageManager::yarn), "yarn install");
    EXPECT_EQ(packageManagerInstallCommand(PackageManager::npm), "npm install");
    EXPECT_EQ(packageManagerInstallCommand(PackageManager::bun), "bun install");
}

TEST(PackageManager, MonorepoRootIsTheNearestMarkedFolder) {
    test::TempDir dir;
    test::writeFile(dir / "turbo.json", "");
    test::writeFile(dir / "apps/nested/lerna.json", "");
    std::filesystem::create_directories(dir / "apps/nested/web/src");
    std::filesystem::create_directories(dir / "apps/other");

    EXPECT_EQ(findMonorepoRoot((dir / "apps/other").string()), dir.path().string());
    EXPECT_EQ(findMonorepoRoot((dir / "apps/nested/web/src").string()),
              (dir / "apps/nested").string());
    // A marker in the start folder itself counts.
    EXPECT_EQ(findMonorepoRoot((dir / "apps/nested").string()), (dir / "apps/nested").string());
    // The file system root is its own parent, so a climb that waits for an empty parent would
    // never end here.
    EXPECT_EQ(findMonorepoRoot("/"), "/");

    test::TempDir plain;
    std::filesystem::create_directories(plain / "a/b");
    // Without a marker the start folder itself comes back, not the topmost one. This needs the
    // folders above the temporary one to be free of markers too.
    EXPECT_EQ(findMonorepoRoot((plain / "a/b").string()), (plain / "a/b").string());
}

// With a Gemfile present, a missing Gemfile.lock is enough to make the install due. With both
// files there, either .bundle or vendor/bundle settles that it is not.
TEST(DependencyChecks, GemsAreDueOnlyForAGemfileWithoutInstalledBundle) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"no Gemfile (a Node backend)", {"package.json"}, false},
        {"Gemfile alone", {"Gemfile"}, true},
        {"Gemfile and lock, nothing installed", {"Gemfile", "Gemfile.lock"}, true},
        {"Gemfile, lock and .bundle", {"Gemfile", "Gemfile.lock", ".bundle/config"}, false},
        {"Gemfile, lock and vendor/bundle", {"Gemfile", "Gemfile.lock", "vendor/bundle/x"}, false},
        {".bundle without a lock still needs one", {"Gemfile", ".bundle/config"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        createAll(dir, c.files);
        EXPECT_EQ(DependencyManager::needsBundleInstall(dir.path().string()), c.expected);
    }
}

TEST(DependencyChecks, AnyNodeModulesEntryCountsAsInstalled) {
    test::TempDir dir;
    const std::string folder = dir.path().string();
    // The folder is still empty, without even a package.json: the missing node_modules alone makes
    // the install due.
    EXPECT_TRUE(DependencyManager::needsPackageInstall(folder));

    std::filesystem::create_directory(dir / "node_modules");
    EXPECT_FALSE(DependencyManager::needsPackageInstall(folder));

    // Even a dangling link: what node_modules holds is the package manager's business.
    std::filesystem::remove(dir / "node_modules");
    // A check that follows links, as std::filesystem::exists does, would find nothing behind this
    // one and call the install due. The entry itself has to be looked at.
    std::filesystem::create_symlink(dir / "nowhere", dir / "node_modules");
    EXPECT_FALSE(DependencyManager::needsPackageInstall(folder));
}
