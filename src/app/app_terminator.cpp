/*
 * Shuts servers down at quit in two steps: the open project is closed first, then recorded
 * listeners on the given ports are killed.
 */
#include "app/app_terminator.h"

#include "app/app_state.h"
#include "app/debug_log.h"
#include "platform/port_sweep.h"

namespace vantry {

const std::vector<int>& AppTerminator::terminationPorts() {
    static const std::vector<int> ports{3000, 3001, 4000, 5173, 8000, 8080};
    return ports;
}

AppTerminator::AppTerminator(std::vector<int> ports) : ports_(std::move(ports)) {}

void AppTerminator::stopAllServers() {
    debugLog("[Vantry] App terminating - stopping all servers...");
    // AppState may already be gone; the port sweep runs regardless.
    if (auto state = appState_.lock()) state->closeProject(true);
    PortSweep().killRecordedListeners(ports_);
}

}  // namespace vantry
