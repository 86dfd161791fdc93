#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "project/discovered_app.h"
#include "project/discovered_backend.h"
#include "project/project_info.h"

namespace vantry {

// What discovery found in a folder: one app to run at once, several for the user to choose
// from, or none with a sentence for the start screen.
struct ProjectDiscovery {
    struct SingleApp {
        ProjectInfo info;
    };
    struct MultipleApps {
        std::vector<DiscoveredApp> apps;  // sorted by name
        std::optional<DiscoveredBackend> backend;
        std::string rootPath;  // the folder that was examined
    };
    struct NoApps {
        std::string reason;
    };

    std::variant<SingleApp, MultipleApps, NoApps> outcome;

    const SingleApp* singleApp() const { return std::get_if<SingleApp>(&outcome); }
    const MultipleApps* multipleApps() const { return std::get_if<MultipleApps>(&outcome); }
    const NoApps* noApps() const { return std::get_if<NoApps>(&outcome); }
};

}  // namespace vantry
