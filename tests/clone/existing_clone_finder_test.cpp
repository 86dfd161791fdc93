// Which recent project is already a copy of a GitHub repository, with origins read by real
// git from real folders.
#include "clone/existing_clone_finder.h"

#include <gtest/gtest.h>

#include "clone/repository_git.h"
#include "git/github_repo.h"
#include "git_repo.h"
#include "storage/recent_projects.h"
#include "test_support.h"

using namespace vantry;
namespace fs = std::filesystem;

namespace {

GitHubRepo demoApp() {
    GitHubRepo repo;
    repo.id = 42;
    repo.name = "demo-app";
    repo.fullName = "acme/demo-app";
    repo.cloneUrl = "https://github.com/acme/demo-app.git";
    return repo;
}

class ExistingCloneFinderTest : public ::testing::Test {
  protected:
    // A folder holding a repository whose origin is the URL (none: no origin at all).
    std::string repository(const std::string& folder, std::optional<std::string> origin) {
        const fs::path path = dir_ / folder;
        test::gitInit(path);
        if (origin) test::git(path, {"remote", "add", "origin", *origin});
        return path.string();
    }

    std::string plainFolder(const std::string& folder) {
        fs::create_directories(dir_ / folder);
        return (dir_ / folder).string();
    }

    RecentProject recent(const std::string& name, const std::string& path) {
        return {std::to_string(++ids_), path, name, {}};
    }

    std::optional<std::string> find(const std::vector<RecentProject>& recents) {
        return ExistingCloneFinder::findExistingClone(
            demoApp(), recents,
            [](const std::string& folder) { return RepositoryGit::remoteOriginURL(folder); });
    }

    test::TempDir dir_;
    int ids_ = 0;
};

}  // namespace

TEST_F(ExistingCloneFinderTest, NameIgnoringCaseThenTheOriginDecides) {
    const auto acme = repository("acme", "https://github.com/acme/demo-app.git");
    const auto otherOwner = repository("bob", "git@github.com:bob/demo-app.git");
    const auto unrelated = repository("other", "https://github.com/acme/other.git");
    const auto noOrigin = repository("no-origin", std::nullopt);
    const auto notGit = plainFolder("plain");
    struct Case {
        const char* what;
        std::vector<RecentProject> recents;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {"full name, name in another case", {recent("Demo-App", acme)}, acme},
        {"another owner's fork still names it", {recent("demo-app", otherOwner)}, otherOwner},
        {"a longer name is another project", {recent("demo-app-2", acme)}, std::nullopt},
        {"an origin naming something else", {recent("demo-app", unrelated)}, std::nullopt},
        {"no origin counts as a copy", {recent("demo-app", noOrigin)}, noOrigin},
        {"a folder without git counts as a copy", {recent("demo-app", notGit)}, notGit},
        {"a removed folder is skipped",
         {recent("demo-app", (dir_ / "gone").string()), recent("demo-app", acme)},
         acme},
        {"the newest of two",
         {recent("demo-app", otherOwner), recent("demo-app", acme)},
         otherOwner},
        {"nothing recent", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find(c.recents), c.found);
    }
}

TEST_F(ExistingCloneFinderTest, APlainFolderInsideARepositoryHasNoOriginOfItsOwn) {
    const auto parent = repository("parent", "https://github.com/acme/demo-app.git");
    const fs::path nested = fs::path(parent) / "sub" / "demo-app";
    fs::create_directories(nested);
    EXPECT_EQ(RepositoryGit::remoteOriginURL(parent), "https://github.com/acme/demo-app.git");
    EXPECT_EQ(RepositoryGit::remoteOriginURL(nested.string()), std::nullopt)
        << "the parent's origin was reported for a folder of its own";

    // Reached through a symbolic link, the folder still stops there.
    const fs::path link = dir_ / "link";
    fs::create_directory_symlink(nested, link);
    EXPECT_EQ(RepositoryGit::remoteOriginURL(link.string()), std::nullopt);
}
