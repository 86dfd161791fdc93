/*
 * Copies what the start screen needs out of AppState and its parts into plain values, so the
 * content rules can work without touching live objects.
 */
#include "start_logic/start_screen_state.h"

#include "project/dependency_manager.h"
#include "project/dev_server.h"

namespace vantry {

StartScreenState StartScreenState::of(const AppState& appState) {
    StartScreenState state;
    state.screen = appState.currentScreen();
    // The framework also marks that a project exists: hasProjectInfo() tests it.
    if (const auto info = appState.projectInfo()) state.framework = info->framework;
    // Without a server all three flags keep their false defaults.
    if (const auto server = appState.devServer()) {
        state.hasDevServer = true;
        state.devServerRunning = server->isRunning();
        state.devServerReady = server->isReady();
    }
    if (const auto installer = appState.dependencyManager())
        state.dependencyStep = installer->currentStep();
    // Only whether there are apps to pick is kept, not the list.
    state.hasDiscoveredApps = !appState.discoveredApps().empty();
    return state;
}

}  // namespace vantry
