/*
 * Keeps a list of opened projects as one JSON array in a DefaultsStore. A change takes the whole
 * list through one cycle: it is loaded and decoded, edited as a vector in memory, then encoded and
 * written back in full. Nothing is cached between calls, so the store holds the only state and two
 * changes must not overlap. Damaged entries and folders that cannot be found fall out while
 * loading, and the next add makes that loss permanent.
 */
#include "storage/recent_projects.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/debug_log.h"
#include "platform/defaults_store.h"
#include "platform/uuid.h"

namespace vantry::RecentProjects {

namespace {

// lastOpened is stored as seconds since 2001-01-01T00:00:00Z, the reference date of the
// stored form; this is that moment in Unix seconds.
constexpr double referenceDateUnixSeconds = 978307200.0;

double storedSeconds(std::chrono::system_clock::time_point moment) {
    return std::chrono::duration<double>(moment.time_since_epoch()).count() -
           referenceDateUnixSeconds;
}

// Inverse of storedSeconds: a stored 86400 becomes Unix second 978393600, which is
// 2001-01-02T00:00:00Z. None for NaN or infinity, which no clock value can hold.
std::optional<std::chrono::system_clock::time_point> momentFromStoredSeconds(double seconds) {
    // Far outside any real date: would overflow the clock's representation.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e11) return std::nullopt;
    const std::chrono::duration<double> sinceEpoch(seconds + referenceDateUnixSeconds);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
}

std::string newIdentifier() { return newUuidString(); }

// All four fields must be present with the right type, otherwise the entry gives none. The type
// tests come before get, which throws on a mismatch. The form of the id is not checked.
std::optional<RecentProject> decode(const nlohmann::json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto id = entry.find("id");
    auto path = entry.find("path");
    auto name = entry.find("name");
    auto lastOpened = entry.find("lastOpened");
    if (id == entry.end() || !id->is_string() || path == entry.end() || !path->is_string() ||
        name == entry.end() || !name->is_string() || lastOpened == entry.end() ||
        !lastOpened->is_number()) {
        return std::nullopt;
    }
    auto moment = momentFromStoredSeconds(lastOpened->get<double>());
    if (!moment) return std::nullopt;
    return RecentProject{id->get<std::string>(), path->get<std::string>(), name->get<std::string>(),
                         *moment};
}

// Each inner pair starts with a string, so the nested braces build a JSON object and not an array.
// The keys must stay the ones decode looks up.
nlohmann::json encode(const RecentProject& project) {
    return {{"id", project.id},
            {"path", project.path},
            {"name", project.name},
            {"lastOpened", storedSeconds(project.lastOpened)}};
}

// The error_code overload does not throw: a path that cannot be examined, such as one below an
// unreadable folder, counts as absent.
bool existsOnDisk(const std::string& path) {
    std::error_code ignored;
    return !path.empty() && std::filesystem::exists(path, ignored);
}

}  // namespace

std::vector<RecentProject> loadRecentProjects(DefaultsStore& store) {
    std::vector<RecentProject> projects;
    auto stored = store.value(defaultsKey);
    if (!stored) return projects;
    if (!stored->is_array()) {
        debugLog("[Vantry] The stored recent projects are not a list; showing none");
        return projects;
    }
    size_t skipped = 0;
    for (const auto& entry : *stored) {
        auto project = decode(entry);
        if (!project) {
            // One damaged entry should not cost the user the whole list.
            ++skipped;
            continue;
        }
        // A well-formed entry whose folder is gone is left out silently and does not count as
        // skipped.
        if (existsOnDisk(project->path)) projects.push_back(std::move(*project));
    }
    if (skipped > 0) {
        debugLog("[Vantry] Skipped " + std::to_string(skipped) + " unreadable recent-project entr" +
                 (skipped == 1 ? "y" : "ies"));
    }
    return projects;
}

void addRecentProject(DefaultsStore& store, const std::string& path, const std::string& name) {
    auto projects = loadRecentProjects(store);
    // Paths are compared as plain text, so "/a" and "/a/" are two projects. A reopened project
    // loses its old entry and returns at the front with a new id and time.
    std::erase_if(projects, [&](const RecentProject& project) { return project.path == path; });
    projects.insert(projects.begin(),
                    RecentProject{newIdentifier(), path, name, std::chrono::system_clock::now()});
    // The newest entry is in front, so shrinking drops the oldest: ten stored projects plus a new
    // one make eleven, and the last goes.
    if (projects.size() > limit) projects.resize(limit);
    saveRecentProjects(store, projects);
}

// Writes the list as given: order and limit are up to the caller. A failure is only printed, so
// callers do not learn of it.
void saveRecentProjects(DefaultsStore& store, const std::vector<RecentProject>& projects) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& project : projects) list.push_back(encode(project));
    std::string error;
    if (!store.setValue(defaultsKey, std::move(list), &error)) {
        std::cout << "Failed to save recent projects: " << error << std::endl;
    }
}

std::vector<RecentProject> loadRecentProjects() {
    return loadRecentProjects(DefaultsStore::standard());
}

void addRecentProject(const std::string& path, const std::string& name) {
    addRecentProject(DefaultsStore::standard(), path, name);
}

}  // namespace vantry::RecentProjects
