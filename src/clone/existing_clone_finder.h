#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantry {

struct GitHubRepo;
struct RecentProject;

// Which recent project already holds a copy of a GitHub repository.
namespace ExistingCloneFinder {

// A folder's origin URL, or none when it has none that git can tell.
using OriginReader = std::function<std::optional<std::string>(const std::string& folder)>;

// The path of the newest recent project that is a copy of the repository, or none. A
// project is a copy when its name equals the repository's name ignoring case, its folder
// exists, and its origin cannot be read or contains the repository's full name or name.
std::optional<std::string> findExistingClone(const GitHubRepo& repo,
                                             const std::vector<RecentProject>& recentProjects,
                                             const OriginReader& readOrigin);

}  // namespace ExistingCloneFinder

}  // namespace vantry
