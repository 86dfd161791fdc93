#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace vantry::test {

// One run of the real vantry binary (VANTRY_BINARY) with this test's environment. Its
// standard output, the bare log lines, is collected as it comes. Waits run the main loop,
// so servers the test runs on it keep answering. A run still going at the end is stopped
// (TERM, which Vantry treats as Quit).
class RunningVantry {
  public:
    explicit RunningVantry(std::vector<std::string> arguments = {});
    // A run of a stand-in for the application's process, as spec describes it.
    explicit RunningVantry(const ProcessSpec& spec);
    ~RunningVantry();
    RunningVantry(const RunningVantry&) = delete;
    RunningVantry& operator=(const RunningVantry&) = delete;

    bool started() const { return process_ != nullptr; }
    pid_t pid() const { return process_ ? process_->pid() : 0; }
    bool isRunning() const { return process_ && process_->isRunning(); }
    const std::string& startError() const { return startError_; }

    std::string output() const;
    // Waits until text appears in the output.
    bool waitForOutput(const std::string& text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // Waits for the process to end; none when it is still running at the deadline.
    std::optional<ProcessExit> waitForExit(
        std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<ChildProcess> process_;
    std::string startError_;
};

}  // namespace vantry::test
