#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/cancellation_scope.h"
#include "platform/observable.h"

namespace vantry {

class ChildProcess;
struct ProcessExit;

// Runs one development server of the open project (the front end, or its backend) through
// the user's login shell, and publishes whether it runs, whether it is ready to be shown,
// the last error it reported and whether its port was taken. Ready means a readiness
// phrase appeared in its output or its port accepted a connection on 127.0.0.1, whichever
// comes first.
//
// Main thread only; signalChanged fires after published fields change. Must be owned by a
// std::shared_ptr (background work holds it weakly and does nothing once it is gone).
// Destroying it stops the server.
class DevServer : public Observable, public std::enable_shared_from_this<DevServer> {
  public:
    struct Options {
        // How often the port is probed until the server is ready.
        std::chrono::milliseconds probeInterval{500};
        // The pause between stopping and starting again in restart.
        std::chrono::milliseconds restartDelay{500};
        // How long the server's process group gets to end after TERM before KILL.
        std::chrono::milliseconds stopGrace{2000};
    };

    // The most recent output kept; older text is dropped from the front.
    static constexpr std::size_t outputLimit = 256 * 1024;

    DevServer(std::string projectPath, std::string command, std::int64_t port);
    DevServer(std::string projectPath, std::string command, std::int64_t port, Options options);
    ~DevServer() override;
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Published fields.
    bool isRunning() const { return isRunning_; }
    bool isReady() const { return isReady_; }
    // From start until the server stops, ends on its own, cannot start or finds its port
    // taken: false means nothing will make it ready without a new start.
    bool isStartingOrRunning() const { return phase_ != Phase::idle; }
    // The launch error, the error line the server printed, the port-conflict sentence, or
    // the sentence saying the server stopped on its own.
    const std::optional<std::string>& lastError() const { return lastError_; }
    // Both output streams in arrival order, the latest outputLimit bytes of them.
    const std::string& output() const { return output_; }
    // The last run ended because the shell found no program for its command (exit status
    // 127): the packages that provide it are not installed. Its last error says so; it is
    // no error of the user's code. Cleared with the error and by the next launch.
    bool packagesMissing() const { return packagesMissing_; }
    // The port was found taken before launching, or the server reported its address in
    // use; cleared when a later run launches on the freed port.
    bool portConflict() const { return portConflict_; }

    const std::string& projectPath() const { return projectPath_; }
    const std::string& command() const { return command_; }
    std::int64_t port() const { return port_; }

    // Clears the last error (the error overlay's dismiss).
    void clearLastError();

    // Clears stale listeners of Vantry's own earlier servers from the port (off the main
    // thread), then launches the command. A port held by a program Vantry did not start is
    // a port conflict: nothing is launched, so the preview can never show that program.
    // Does nothing while the server runs or is being started.
    void start();
    // Stops probing, drops further output and ends the server's whole process group (TERM,
    // then KILL after the grace). Output, last error and port conflict keep their values.
    void stop();
    // stop, empties output and the last error, and starts again after the restart delay.
    void restart();
    // Kills whatever listens on the port (also a program Vantry did not start: the user
    // asked for it), then clears the conflict and the error and restarts.
    void killPortAndRestart();

  private:
    // One place that changes the life cycle; each start attempt gets a new run number, and
    // work handed over from an earlier run is dropped when it arrives.
    enum class Phase { idle, clearingPort, running };

    void launch(std::uint64_t run);
    void reportPortTaken();
    void stopRun(bool notify);
    void setPhase(Phase phase);

    void receiveOutput(std::uint64_t run, const std::string& text, bool fromStandardError);
    void receiveExit(std::uint64_t run, const ProcessExit& exit);
    void checkForReadiness(const std::string& text);
    void detectErrors(const std::string& text);
    void appendOutput(const std::string& text);

    void scheduleProbe(std::uint64_t probe);
    void invalidateProbe();

    const std::string projectPath_;
    const std::string command_;
    const std::int64_t port_;
    const Options options_;

    bool isRunning_ = false;
    bool isReady_ = false;
    std::optional<std::string> lastError_;
    std::string output_;
    bool portConflict_ = false;
    bool packagesMissing_ = false;

    Phase phase_ = Phase::idle;
    std::uint64_t run_ = 0;
    std::uint64_t probe_ = 0;  // the live probe timer's number; 0 when none runs
    std::uint64_t probeCounter_ = 0;
    std::shared_ptr<ChildProcess> process_;
    // The background work of the current run (port checks, probes, the restart delay);
    // renewed, and so cancelled, when the run ends.
    CancellationScope work_;
};

}  // namespace vantry
