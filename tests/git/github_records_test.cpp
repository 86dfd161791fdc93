// The GitHub records decode strictly: a required member missing, null or of another type
// fails the record (and a list with it), optional members may be missing or null.
#include <gtest/gtest.h>

#include "git/github_repo.h"
#include "git/github_user.h"

using namespace vantry;
using nlohmann::json;

namespace {

// Returns a new, complete record on each call, so a test can spoil one member without affecting
// the others.
json repoJson() {
    return json::parse(R"({
        "id": 42, "name": "shop", "full_name": "ada/shop", "description": "The shop",
        "clone_url": "https://github.com/ada/shop.git", "private": true,
        "updated_at": "2024-05-01T10:00:00Z",
        "owner": {"login": "ada", "avatar_url": "https://avatars.example/ada"},
        "html_url": "https://github.com/ada/shop", "stargazers_count": 3
    })");
}

}  // namespace

TEST(GitHubRecords, UserWithAndWithoutOptionalMembers) {
    const auto full = GitHubUser::fromJson(json::parse(
        R"({"id": 7, "login": "ada", "name": "Ada L", "avatar_url": "https://a.example/7"})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->id, 7);
    EXPECT_EQ(full->login, "ada");
    EXPECT_EQ(full->name, "Ada L");
    EXPECT_EQ(full->avatarUrl, "https://a.example/7");

    // A missing member and a null one must give the same result, an empty optional, and not an
    // empty string.
    for (const char* text : {R"({"id": 7, "login": "ada"})",
                             R"({"id": 7, "login": "ada", "name": null, "avatar_url": null})"}) {
        const auto user = GitHubUser::fromJson(json::parse(text));
        ASSERT_TRUE(user) << text;
        EXPECT_FALSE(user->name) << text;
        EXPECT_FALSE(user->avatarUrl) << text;
    }
}

TEST(GitHubRecords, UserRejectsMissingNullAndMistypedMembers) {
    struct Case {
        const char* json;
        const char* errorMentions;
    };
    // The id must be a whole number in range: 7.5 is refused rather than cut to 7, and
    // 18446744073709551615 (2^64 - 1) rather than wrapped to -1 as a signed 64-bit value would be.
    // An optional name may be absent, but a number in its place still fails the record.
    const Case cases[] = {
        {R"({"id": 7})", "\"login\""},
        {R"({"id": 7, "login": null})", "\"login\""},
        {R"({"id": "7", "login": "ada"})", "\"id\""},
        {R"({"id": 7.5, "login": "ada"})", "\"id\""},
        {R"({"id": 18446744073709551615, "login": "ada"})", "\"id\""},
        {R"({"id": 7, "login": "ada", "name": 12})", "\"name\""},
        {R"([{"id": 7, "login": "ada"}])", "not a JSON object"},
        {R"("ada")", "not a JSON object"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(GitHubUser::fromJson(json::parse(c.json), &error)) << c.json;
        // The error has to name the offending member in quotes, so that a log line tells which
        // part of the answer was unusable.
        EXPECT_NE(error.find(c.errorMentions), std::string::npos) << c.json << ": " << error;
    }
}

TEST(GitHubRecords, RepositoryReadsEveryMemberAndIgnoresOthers) {
    // The record also holds html_url and stargazers_count, which must not make the decoding fail.
    const auto repo = GitHubRepo::fromJson(repoJson());
    ASSERT_TRUE(repo);
    EXPECT_EQ(repo->id, 42);
    EXPECT_EQ(repo->name, "shop");
    EXPECT_EQ(repo->fullName, "ada/shop");
    EXPECT_EQ(repo->description, "The shop");
    EXPECT_EQ(repo->cloneUrl, "https://github.com/ada/shop.git");
    EXPECT_TRUE(repo->isPrivate);
    EXPECT_EQ(repo->updatedAt, "2024-05-01T10:00:00Z");
    EXPECT_EQ(repo->owner.login, "ada");
    EXPECT_EQ(repo->owner.avatarUrl, "https://avatars.example/ada");

    // Covers both ways of leaving out an optional member: a null description and an avatar_url
    // that is not there at all.
    json noDescription = repoJson();
    noDescription["description"] = nullptr;
    noDescription["owner"].erase("avatar_url");
    const auto plain = GitHubRepo::fromJson(noDescription);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->description);
    EXPECT_FALSE(plain->owner.avatarUrl);
}

TEST(GitHubRecords, OneBadRepositoryFailsTheWholeList) {
    struct Case {
        const char* member;
        // Used when erase is false; the json() in the other rows is a mere filler.
        json value;
        bool erase;
    };
    const Case cases[] = {
        {"clone_url", nullptr, false}, {"clone_url", json(), true},
        {"private", "true", false},    {"owner", nullptr, false},
        {"owner", "ada", false},       {"updated_at", 1714557600, false},
        {"full_name", json(), true},   {"description", 3, false},
    };
    for (const auto& c : cases) {
        json bad = repoJson();
        if (c.erase) {
            bad.erase(c.member);
        } else {
            bad[c.member] = c.value;
        }
        // The good record comes first, so the expected "repository 2" shows that records are
        // counted from 1 and that one good record does not save the list.
        const json list = json::array({repoJson(), bad});
        std::string error;
        EXPECT_FALSE(GitHubRepo::listFromJson(list, &error)) << c.member;
        EXPECT_NE(error.find("repository 2"), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("\"") + c.member + "\""), std::string::npos) << error;
    }

    // A fault inside the nested owner object must also fail the list, with an error that mentions
    // the owner.
    json ownerWithoutLogin = repoJson();
    ownerWithoutLogin["owner"].erase("login");
    std::string error;
    EXPECT_FALSE(GitHubRepo::listFromJson(json::array({ownerWithoutLogin}), &error));
    EXPECT_NE(error.find("owner"), std::string::npos) << error;

    EXPECT_FALSE(GitHubRepo::listFromJson(repoJson(), &error)) << "an object is not a list";
    // An empty array is a success with no records, distinct from a failed decode. The call also
    // shows that the error argument may be left out.
    const auto empty = GitHubRepo::listFromJson(json::array());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}
