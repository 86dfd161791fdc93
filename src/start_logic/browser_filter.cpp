/*
 * Narrows repositories and recent projects to those that match a search text. Both filters go
 * through containsIgnoringCase(), which folds the two texts before looking for one in the other.
 * They return copies in the input's order and leave the input alone.
 */
#include "start_logic/browser_filter.h"

#include <glib.h>

#include "platform/git_runner.h"

namespace vantry::BrowserFilter {

namespace {

// Case-folded text for comparison; bytes that are not UTF-8 (a folder name can hold any)
// are compared as replacement characters.
std::string folded(const std::string& text) {
    // g_utf8_casefold requires valid UTF-8, so the bytes are repaired first.
    const std::string valid = GitRunner::lossyUtf8(text);
    gchar* folded = g_utf8_casefold(valid.data(), static_cast<gssize>(valid.size()));
    std::string result(folded);
    // GLib allocated the folded text, so g_free must release it, once result has its copy.
    g_free(folded);
    return result;
}

}  // namespace

bool containsIgnoringCase(const std::string& text, const std::string& part) {
    if (part.empty()) return true;
    // Both sides are folded: "App" in "MyApp" becomes "app" in "myapp", found at position 2.
    return folded(text).find(folded(part)) != std::string::npos;
}

std::vector<GitHubRepo> filteredRepos(const std::vector<GitHubRepo>& repos,
                                      const std::string& searchText) {
    if (searchText.empty()) return repos;
    std::vector<GitHubRepo> found;
    for (const auto& repo : repos) {
        // One condition covers both fields, so a repository that matches in both is added once.
        // Without a description only the name counts.
        if (containsIgnoringCase(repo.name, searchText) ||
            (repo.description && containsIgnoringCase(*repo.description, searchText)))
            found.push_back(repo);
    }
    return found;
}

std::vector<RecentProject> filteredProjects(const std::vector<RecentProject>& projects,
                                            const std::string& searchText) {
    if (searchText.empty()) return projects;
    std::vector<RecentProject> found;
    for (const auto& project : projects) {
        // Each field is searched on its own; a search text that runs from the name into the path
        // finds nothing.
        if (containsIgnoringCase(project.name, searchText) ||
            containsIgnoringCase(project.path, searchText))
            found.push_back(project);
    }
    return found;
}

}  // namespace vantry::BrowserFilter
