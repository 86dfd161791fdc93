// What the clone flow lets reach git: a plain folder name and an https address.
#include "clone/clone_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "git/github_repo.h"
#include "test_support.h"

using namespace vantry;

TEST(CloneRules, OnlyAPlainNameBecomesTheCloneFolder) {
    for (const char* name :
         {"shop", "demo-app", "my_app.v2", "A", ".github", "...", "-rf", ".git2", "x.git"})
        EXPECT_TRUE(CloneRules::isPlainRepositoryName(name)) << name;
    for (const char* name : {"", ".", "..", ".git", ".GIT", ".Git", "../evil", "a/b", "/abs",
                             "a\\b", "sp ace", "new\nline", "caf\xc3\xa9"})
        EXPECT_FALSE(CloneRules::isPlainRepositoryName(name)) << name;
}

TEST(CloneRules, OnlyHttpsAddressesAreClonedUnlessFileUrlsAreAllowed) {
    struct Case {
        const char* url;
        bool accepted;
        bool acceptedWithFiles;
    };
    const Case cases[] = {
        {"https://github.com/acme/shop.git", true, true},
        {"HTTPS://github.com/acme/shop.git", true, true},
        {"file:///srv/git/shop.git", false, true},
        {"http://github.com/acme/shop.git", false, false},
        {"ssh://git@github.com/acme/shop.git", false, false},
        {"git@github.com:acme/shop.git", false, false},
        {"--upload-pack=touch /tmp/x", false, false},
        {"-uhttps://github.com/x", false, false},
        {"ext::sh -c touch% /tmp/x", false, false},
        {"https://", false, false},
        {"https://github.com/a b", false, false},
        {"https://github.com/a\n--upload-pack=x", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CloneRules::isAcceptedCloneUrl(c.url, false), c.accepted) << c.url;
        EXPECT_EQ(CloneRules::isAcceptedCloneUrl(c.url, true), c.acceptedWithFiles) << c.url;
    }
}

TEST(CloneRules, PanelAndTexts) {
    GitHubRepo repo;
    repo.name = "demo-app";
    const auto request = CloneRules::cloneLocationRequest(repo);
    EXPECT_EQ(request.title, "Choose where to clone 'demo-app'");
    EXPECT_EQ(request.acceptLabel, "Clone Here");
    EXPECT_TRUE(request.createFolders);
    EXPECT_EQ(CloneRules::alreadyExistsText("demo-app"),
              "Folder 'demo-app' already exists at this location");

    test::TempDir dir;
    EXPECT_FALSE(CloneRules::somethingExistsAt((dir / "none").string()));
    ASSERT_EQ(::symlink("/nonexistent/target", (dir / "dangling").c_str()), 0);
    EXPECT_TRUE(CloneRules::somethingExistsAt((dir / "dangling").string()));
}
