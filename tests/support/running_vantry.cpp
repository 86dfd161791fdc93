/*
 * Collects a child process's standard output and exit in a mutex-guarded record that the process
 * callbacks fill. The waits run the main loop and recheck that record until it satisfies them or
 * time runs out. The lock covers each short read or write, never a whole wait.
 */
#include "running_vantry.h"

#include <mutex>

#include "test_support.h"

namespace vantry::test {

struct RunningVantry::Shared {
    mutable std::mutex mutex;
    std::string output;
    std::optional<ProcessExit> exit;
};

namespace {

ProcessSpec vantryBinary(std::vector<std::string> arguments) {
    ProcessSpec spec;
    spec.executable = VANTRY_BINARY;
    spec.arguments = std::move(arguments);
    return spec;
}

}  // namespace

RunningVantry::RunningVantry(std::vector<std::string> arguments)
    : RunningVantry(vantryBinary(std::move(arguments))) {}

RunningVantry::RunningVantry(const ProcessSpec& spec) : shared_(std::make_shared<Shared>()) {
    // The callbacks hold their own reference to the record and not to this object, so one that
    // comes late still finds valid memory.
    auto shared = shared_;
    process_ = ChildProcess::start(spec,
                                   {.onStdout =
                                        [shared](const std::string& chunk) {
                                            std::lock_guard lock(shared->mutex);
                                            shared->output += chunk;
                                        },
                                    .onStderr = {},
                                    .onExit =
                                        [shared](const ProcessExit& exit) {
                                            std::lock_guard lock(shared->mutex);
                                            shared->exit = exit;
                                        }},
                                   &startError_);
}

RunningVantry::~RunningVantry() {
    if (process_ && process_->isRunning()) process_->stopAndWait(std::chrono::milliseconds(500));
}

std::string RunningVantry::output() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->output;
}

bool RunningVantry::waitForOutput(const std::string& text,
                                  std::chrono::milliseconds timeout) const {
    // Searches everything gathered so far, so text split across chunks is found: "rea" then "dy"
    // matches "ready".
    return runMainLoopUntil([&] { return output().find(text) != std::string::npos; }, timeout);
}

std::optional<ProcessExit> RunningVantry::waitForExit(std::chrono::milliseconds timeout) const {
    runMainLoopUntil(
        [&] {
            std::lock_guard lock(shared_->mutex);
            return shared_->exit.has_value();
        },
        timeout);
    // Locked only once the wait is over: the mutex is not recursive, and the condition above takes
    // it too. After a timeout, exit is normally still empty.
    std::lock_guard lock(shared_->mutex);
    return shared_->exit;
}

}  // namespace vantry::test
