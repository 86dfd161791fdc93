#pragma once

#include <memory>
#include <vector>

namespace vantry {

class AppState;

// What the application does on its way out: stop the running project without changing
// the screen, drop the background work nobody will wait for (cancelling what runs), end
// every child still running (TERM, then KILL after a short grace), then sweep the usual
// development-server ports. The sweep kills only listeners in process groups that this
// instance started or that an instance no longer running left behind; a program the user
// runs on one of those ports, and another running Vantry's servers, are left alone.
class AppTerminator {
  public:
    // 3000, 3001, 4000, 5173, 8000, 8080, swept in this order.
    static const std::vector<int>& terminationPorts();

    explicit AppTerminator(std::vector<int> ports = terminationPorts());

    // The state is held weakly: termination never keeps it alive.
    void setAppState(std::weak_ptr<AppState> appState) { appState_ = std::move(appState); }

    // Main thread; returns when every step is done.
    void stopAllServers();

  private:
    std::vector<int> ports_;
    std::weak_ptr<AppState> appState_;
};

}  // namespace vantry
