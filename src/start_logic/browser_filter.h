#pragma once

#include <string>
#include <vector>

#include "git/github_repo.h"
#include "storage/recent_projects.h"

namespace vantry {

// The search of the repository and recent-project browser sheets.
namespace BrowserFilter {

// Whether text contains part anywhere, letter case ignored (accents still count). The
// search text is used as typed: only an empty one matches everything.
bool containsIgnoringCase(const std::string& text, const std::string& part);

// The repositories whose name, or else description, contains the search text, in order.
std::vector<GitHubRepo> filteredRepos(const std::vector<GitHubRepo>& repos,
                                      const std::string& searchText);
// The projects whose name, or else folder path, contains the search text, in order.
std::vector<RecentProject> filteredProjects(const std::vector<RecentProject>& projects,
                                            const std::string& searchText);

}  // namespace BrowserFilter

}  // namespace vantry
