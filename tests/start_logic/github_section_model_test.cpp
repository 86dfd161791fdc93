// What the start screen's GitHub section shows, by the account's state and the clone flow's.
#include "start_logic/github_section_model.h"

#include <gtest/gtest.h>

using namespace vantry;
using Content = GitHubSectionModel::Content;
using Inputs = GitHubSectionModel::Inputs;

namespace {

// Ids run from 1 in list order, so an expected {1, 2, 3, 4, 5} means the first five repositories
// in their given order. A count of 0 gives an empty list.
std::vector<GitHubRepo> repos(int count) {
    std::vector<GitHubRepo> list;
    for (int i = 1; i <= count; ++i) {
        GitHubRepo repo;
        repo.id = i;
        repo.name = "repo-" + std::to_string(i);
        list.push_back(repo);
    }
    return list;
}

// The starting point for the cases below: flag and user are both set, and loading, errors and the
// clone are left at their defaults. Each test then changes just the inputs it is about.
Inputs signedIn(int repoCount) {
    Inputs inputs;
    inputs.isAuthenticated = true;
    inputs.currentUser = GitHubUser{7, "ada", std::nullopt, std::nullopt};
    inputs.repositories = repos(repoCount);
    return inputs;
}

std::vector<std::int64_t> idsOf(const std::vector<GitHubRepo>& list) {
    std::vector<std::int64_t> ids;
    for (const auto& repo : list) ids.push_back(repo.id);
    return ids;
}

}  // namespace

TEST(GitHubSectionModel, SignedInNeedsBothTheFlagAndTheUser) {
    auto flagOnly = signedIn(3);
    flagOnly.currentUser.reset();
    auto userOnly = signedIn(3);
    userOnly.isAuthenticated = false;
    // The three ways of not being signed in: a flag without a user, a user without the flag, and
    // neither. The first two still hold three repositories, which must not show up as rows. The
    // loop takes copies so that each can be given a clone error.
    for (auto inputs : {flagOnly, userOnly, Inputs{}}) {
        inputs.cloneError = "Clone failed";
        const auto model = GitHubSectionModel::from(inputs);
        EXPECT_EQ(model.content, Content::signInButton);
        EXPECT_FALSE(model.cloneErrorLine) << "not shown while signed out";
        EXPECT_TRUE(model.visibleRepos.empty());
    }
}

TEST(GitHubSectionModel, LoadingThenErrorThenEmptyThenTheFirstFiveRows) {
    struct Case {
        int repoCount;
        bool loading;
        std::optional<std::string> error;
        Content content;
        std::vector<std::int64_t> rows;
        std::optional<std::string> viewAll;
    };
    // The label starts at 6, when a repository no longer fits in the five rows, and it counts the
    // whole list. The row with both loading and an error set expects loading, so loading is
    // decided before the error, and the error before the list.
    const Case cases[] = {
        {5, false, std::nullopt, Content::list, {1, 2, 3, 4, 5}, std::nullopt},
        {6, false, std::nullopt, Content::list, {1, 2, 3, 4, 5}, "View all (6)"},
        {10, false, std::nullopt, Content::list, {1, 2, 3, 4, 5}, "View all (10)"},
        {1, false, std::nullopt, Content::list, {1}, std::nullopt},
        {0, false, std::nullopt, Content::empty, {}, std::nullopt},
        // Held rows of an earlier fetch are hidden while loading or after an error.
        {6, true, std::nullopt, Content::loading, {}, std::nullopt},
        {6, true, "No data received", Content::loading, {}, std::nullopt},
        {6, false, "Failed to load repositories", Content::error, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.repoCount) + (c.loading ? " loading" : "") +
                     c.error.value_or(""));
        auto inputs = signedIn(c.repoCount);
        inputs.isLoadingRepos = c.loading;
        inputs.reposError = c.error;
        const auto model = GitHubSectionModel::from(inputs);
        EXPECT_EQ(model.content, c.content);
        EXPECT_EQ(model.login, "ada");
        EXPECT_EQ(idsOf(model.visibleRepos), c.rows);
        EXPECT_EQ(model.viewAllLabel, c.viewAll);
        // The error text is passed on only when the error is what is shown. With loading and "No
        // data received" both set, the content is loading and the text must be empty.
        EXPECT_EQ(model.errorText, c.content == Content::error ? c.error : std::nullopt);
    }
}

TEST(GitHubSectionModel, ARunningCloneDisablesEveryRowAndMarksOnlyItsOwn) {
    auto inputs = signedIn(7);
    // Without a clone the rows can be used; this is the baseline for the checks after it.
    EXPECT_FALSE(GitHubSectionModel::from(inputs).rowsDisabled);

    // A clone error and a running clone can be set together: the model passes on the error text
    // unchanged and still disables the rows.
    inputs.cloningRepoId = 3;
    inputs.cloneError = "Folder 'repo-3' already exists at this location";
    auto model = GitHubSectionModel::from(inputs);
    EXPECT_TRUE(model.rowsDisabled);
    EXPECT_EQ(model.cloningRepoId, 3);
    EXPECT_EQ(model.cloneErrorLine, inputs.cloneError);

    // Started from the browser sheet for a repository beyond the first five.
    inputs.cloningRepoId = 7;
    // Repository 7 has no row among the visible ids 1 to 5. The rows must be disabled all the
    // same, because this depends on a clone running and not on its row being shown, and the
    // visible list must not shift to include it.
    model = GitHubSectionModel::from(inputs);
    EXPECT_TRUE(model.rowsDisabled);
    EXPECT_EQ(idsOf(model.visibleRepos), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
}
