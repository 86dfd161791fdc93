#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "project/project_info.h"

namespace vantry {

// One runnable front-end app found in a folder. Its identity is its folder: two apps are
// equal, and hash alike, when their paths are equal, whatever their other fields.
struct DiscoveredApp {
    std::string id;    // a fresh random UUID per detection; identifies the app in lists
    std::string path;  // the app's folder as discovery built it
    std::string name;
    ProjectInfo::Framework framework = ProjectInfo::Framework::unknown;
    std::string devCommand;  // "npm run dev" or "npm start"
    std::int64_t port = 0;

    // A new random identifier, upper-case 8-4-4-4-12.
    static std::string newId();

    bool operator==(const DiscoveredApp& other) const { return path == other.path; }
};

}  // namespace vantry

template <>
struct std::hash<vantry::DiscoveredApp> {
    std::size_t operator()(const vantry::DiscoveredApp& app) const noexcept {
        return std::hash<std::string>{}(app.path);
    }
};
