#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vantry {

// Finds and kills the processes listening on local TCP ports, through lsof. Runs on the
// calling thread and waits for each step; call it off the main thread except at quit.
class PortSweep {
  public:
    // The processes listening on port (connections to it do not count). Empty when none,
    // or when lsof could not run; then error says why.
    static std::vector<pid_t> listeningPids(int port, std::string* error = nullptr);

    // For each port in turn: KILLs the listeners that belong to a process group recorded
    // in ProcessGroupRegistry::shared(), and waits until they are gone. Anything else on
    // the port is left alone.
    static void killRecordedListeners(const std::vector<int>& ports);

    // KILLs whatever listens on port and waits until it is gone; for the user's explicit
    // request. False (with error) when lsof could not run.
    static bool killListeners(int port, std::string* error = nullptr);

  private:
    static void killAndWait(const std::vector<pid_t>& pids);
};

}  // namespace vantry
