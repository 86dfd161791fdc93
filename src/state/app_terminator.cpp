#include "state/app_terminator.h"

#include <chrono>
#include <thread>

#include "platform/debug_log.h"
#include "platform/port_sweep.h"
#include "platform/process_group_registry.h"
#include "state/app_state.h"

namespace vantry {

const std::vector<int>& AppTerminator::terminationPorts() {
    static const std::vector<int> ports{3000, 3001, 4000, 5173, 8000, 8080};
    return ports;
}

AppTerminator::AppTerminator(std::vector<int> ports) : ports_(std::move(ports)) {}

void AppTerminator::stopAllServers() {
    debugLog("[Vantry] App terminating - stopping all servers...");
    if (auto state = appState_.lock()) state->closeProject(true);
    // Stopping signals in the background (TERM, then KILL after a grace); stay until the
    // servers are gone, or they would outlive us with only a TERM they may ignore.
    const auto deadline = std::chrono::steady_clock::now() + stopWait;
    while (!ProcessGroupRegistry::shared().liveGroups().empty() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    PortSweep().killRecordedListeners(ports_);
}

}  // namespace vantry
