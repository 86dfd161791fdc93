#pragma once

#include <chrono>
#include <memory>
#include <vector>

namespace vantry {

class AppState;

// What the application does on its way out: stop the running project without changing
// the screen, then sweep the usual development-server ports. Only listeners in process
// groups Vantry itself started are killed; a program the user runs on one of those ports
// is left alone.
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
    // A little longer than a child's TERM-to-KILL grace.
    static constexpr std::chrono::milliseconds stopWait{3000};

    std::vector<int> ports_;
    std::weak_ptr<AppState> appState_;
};

}  // namespace vantry
