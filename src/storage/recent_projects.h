#pragma once

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace vantry {

class DefaultsStore;

// A project the user opened, remembered across runs.
struct RecentProject {
    std::string id;  // UUID, upper-case 8-4-4-4-12
    std::string path;
    std::string name;
    std::chrono::system_clock::time_point lastOpened;
};

// The recent-projects list under the defaults key "recentProjects", newest first, at most
// ten, entries whose folder is gone hidden on read. Main thread only.
namespace RecentProjects {

inline constexpr const char* defaultsKey = "recentProjects";
inline constexpr size_t limit = 10;

std::vector<RecentProject> loadRecentProjects(DefaultsStore& store);
void addRecentProject(DefaultsStore& store, const std::string& path, const std::string& name);
void saveRecentProjects(DefaultsStore& store, const std::vector<RecentProject>& projects);

// The same on DefaultsStore::standard().
std::vector<RecentProject> loadRecentProjects();
void addRecentProject(const std::string& path, const std::string& name);

}  // namespace RecentProjects

}  // namespace vantry
