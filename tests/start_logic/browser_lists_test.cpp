// The browser sheets' search and the open options' recent-project list.
#include <gtest/gtest.h>

#include "start_logic/browser_filter.h"
#include "start_logic/recent_projects_layout.h"

using namespace vantry;

namespace {

// A missing description and an empty one are different values here: leaving out the third argument
// gives std::nullopt, while "docs" below passes "". The filter has to cope with both.
GitHubRepo repo(std::int64_t id, const std::string& name,
                std::optional<std::string> description = std::nullopt) {
    GitHubRepo found;
    found.id = id;
    found.name = name;
    found.description = std::move(description);
    return found;
}

// The arguments come as id, name, path, but RecentProject is filled as id, path, name, so the two
// strings change places here. The last field, a time, stays at its zero value because no case in
// these tests depends on it.
RecentProject project(const std::string& id, const std::string& name, const std::string& path) {
    return {id, path, name, {}};
}

// Keeps the order of the list, so comparing the result with the expected names checks the order of
// the hits as well as which ones were found.
template <typename T>
std::vector<std::string> namesOf(const std::vector<T>& list) {
    std::vector<std::string> names;
    for (const auto& item : list) names.push_back(item.name);
    return names;
}

}  // namespace

TEST(BrowserFilter, NameThenSecondFieldIgnoringCaseAsTyped) {
    const std::vector<GitHubRepo> repos = {repo(1, "my-app"),
                                           repo(2, "mapper"),
                                           repo(3, "site", "The_APP_store"),
                                           repo(4, "docs", ""),
                                           repo(5, "tool", std::nullopt),
                                           repo(6, "two words"),
                                           repo(7, "café")};
    struct Case {
        const char* search;
        std::vector<std::string> names;
    };
    // For "APP", "my-app" and "mapper" match by name and "site" only through its description
    // "The_APP_store"; the hits stay in list order. "CAFÉ" finding "café" shows that case is
    // ignored beyond ASCII too.
    const Case repoCases[] = {
        {"", {"my-app", "mapper", "site", "docs", "tool", "two words", "café"}},
        {"APP", {"my-app", "mapper", "site"}},
        {"app", {"my-app", "mapper", "site"}},
        {" ", {"two words"}},  // a blank is a search text, not an empty one
        {"store", {"site"}},
        {"CAFÉ", {"café"}},
        {"cafe", {}},  // accents count
        {"zzz", {}},
    };
    for (const auto& c : repoCases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(namesOf(BrowserFilter::filteredRepos(repos, c.search)), c.names);
    }

    // For projects the second field is the path: "acme" is in no name, yet finds "shop" through
    // its folder. The invalid byte in the path of "blog" must neither drop that project from an
    // empty search nor stop its name from matching.
    const std::vector<RecentProject> projects = {
        project("A", "MyApp", "/home/ada/work/MyApp"),
        project("B", "shop", "/home/ada/clients/acme/shop"),
        project("C", "blog", "/srv/bl\xff/blog")};  // a folder name that is not UTF-8
    const Case projectCases[] = {
        {"", {"MyApp", "shop", "blog"}},
        {"APP", {"MyApp"}},
        {"acme", {"shop"}},  // the parent folder's name
        {"/home/ada", {"MyApp", "shop"}},
        {"blog", {"blog"}},
        {"nothing", {}},
    };
    for (const auto& c : projectCases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(namesOf(BrowserFilter::filteredProjects(projects, c.search)), c.names);
    }
}

TEST(RecentProjectsLayout, SectionRowsAndViewAllByCount) {
    struct Case {
        std::size_t count;
        bool section;
        std::size_t rows;
        std::optional<std::string> viewAll;
    };
    // Two limits apply: the label appears from 4 projects on, and the rows stop at 5. So 4
    // projects give 4 rows and a label although nothing is hidden, and 7 give 5 rows with a label
    // that counts all 7.
    const Case cases[] = {
        {0, false, 0, std::nullopt},    {1, true, 1, std::nullopt},   {3, true, 3, std::nullopt},
        {4, true, 4, "View all (4)"},   {5, true, 5, "View all (5)"}, {7, true, 5, "View all (7)"},
        {10, true, 5, "View all (10)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const auto layout = RecentProjectsLayout::forCount(c.count);
        EXPECT_EQ(layout.showsSection, c.section);
        EXPECT_EQ(layout.rowCount, c.rows);
        EXPECT_EQ(layout.viewAllLabel, c.viewAll);
    }
}
