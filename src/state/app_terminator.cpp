#include "state/app_terminator.h"

#include "platform/child_process.h"
#include "platform/debug_log.h"
#include "platform/port_sweep.h"
#include "platform/thread_pool.h"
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
    // Queued work would only delay the way out; running work is cancelled, and a child it
    // runs ends with it.
    ThreadPool::shared().shutdown();
    // Stopping signals in the background; stay until every child is gone, or one that
    // ignores TERM would outlive us.
    ChildProcess::stopEveryChild(ChildProcess::defaultStopGrace);
    PortSweep::killRecordedListeners(ports_);
}

}  // namespace vantry
