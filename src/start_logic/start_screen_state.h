#pragma once

#include <optional>
#include <string>

#include "project/project_info.h"
#include "state/app_state.h"

namespace vantry {

// What the start screen reads of AppState, its development server and its dependency
// installer at one moment: the start screen's content follows from these alone.
struct StartScreenState {
    AppState::Screen screen = AppState::Screen::open;
    // The framework of AppState.projectInfo; none while there is no project information.
    std::optional<ProjectInfo::Framework> framework;
    bool hasDevServer = false;
    bool devServerRunning = false;
    bool devServerReady = false;
    // The installer's current step; none while there is no installer.
    std::optional<std::string> dependencyStep;
    bool hasDiscoveredApps = false;

    bool hasProjectInfo() const { return framework.has_value(); }

    static StartScreenState of(const AppState& appState);
};

}  // namespace vantry
