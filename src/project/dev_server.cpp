#include "project/dev_server.h"

#include <chrono>
#include <thread>
#include <utility>

#include "platform/child_process.h"
#include "platform/debug_log.h"
#include "platform/login_shell.h"
#include "platform/main_queue.h"
#include "platform/port_probe.h"
#include "platform/port_sweep.h"
#include "platform/process_group_registry.h"
#include "platform/text_split.h"
#include "platform/thread_pool.h"
#include "project/dev_server_output_classifier.h"
#include "project/utf8_stream_decoder.h"

namespace vantry {

namespace {

bool isTcpPort(std::int64_t port) { return port >= 0 && port <= 65535; }

// Kills listeners on the port that an earlier server of Vantry's left behind (after a
// crash, or one still ending after a restart), and answers whether the port is then free.
// Anything else listening there (a user's program, another running Vantry's server, or a
// program of another user that lsof cannot see) leaves it taken. Blocks; runs off the main
// thread.
bool clearStaleProcess(std::int64_t port) {
    if (!isTcpPort(port)) return true;
    bool ours = false;
    bool foreign = false;
    for (pid_t pid : PortSweep::listeningPids(static_cast<int>(port))) {
        if (ProcessGroupRegistry::shared().ownsProcess(pid))
            ours = true;
        else
            foreign = true;
    }
    if (foreign) return false;
    if (ours) {
        PortSweep::killRecordedListeners({static_cast<int>(port)});
        debugLog("[DevServer] Cleared stale process on port " + std::to_string(port));
        // A killed process reads as ended while its last threads still close its files;
        // give the socket a moment to go.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (isPortOpen(port) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return !isPortOpen(port);
}

// A POSIX shell's exit status for a command it could not find.
constexpr int kCommandNotFound = 127;

// The shell's last "not found" line ("sh: 1: vite: not found"), which names the missing
// command; empty when there is none.
std::string lastNotFoundLine(const std::string& output) {
    std::string_view found;
    for (const auto line : nonEmptyLines(output)) {
        if (line.find("not found") != std::string_view::npos) found = trimmed(line);
    }
    return found.empty() ? std::string("a command the server runs was not found")
                         : std::string(found);
}

// Keeps the latest limit bytes, cut where a character begins.
void trimFront(std::string& text, std::size_t limit) {
    if (text.size() <= limit) return;
    std::size_t cut = text.size() - limit;
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
    text.erase(0, cut);
}

}  // namespace

DevServer::DevServer(std::string projectPath, std::string command, std::int64_t port)
    : DevServer(std::move(projectPath), std::move(command), port, Options{}) {}

DevServer::DevServer(std::string projectPath, std::string command, std::int64_t port,
                     Options options)
    : projectPath_(std::move(projectPath)),
      command_(std::move(command)),
      port_(port),
      options_(options) {}

DevServer::~DevServer() { stopRun(false); }

void DevServer::clearLastError() {
    if (!lastError_) return;
    lastError_.reset();
    packagesMissing_ = false;
    notifyChanged();
}

void DevServer::setPhase(Phase phase) {
    phase_ = phase;
    isRunning_ = phase == Phase::running;
    if (phase != Phase::running) isReady_ = false;
}

void DevServer::start() {
    if (phase_ != Phase::idle) return;
    const std::uint64_t run = ++run_;
    setPhase(Phase::clearingPort);
    std::weak_ptr<DevServer> weak = weak_from_this();
    ThreadPool::shared().run(
        [weak, run, port = port_] {
            const bool free = clearStaleProcess(port);
            MainQueue::post([weak, run, free] {
                const auto self = weak.lock();
                if (!self || self->run_ != run || self->phase_ != Phase::clearingPort) return;
                if (free)
                    self->launch(run);
                else
                    self->reportPortTaken();
            });
        },
        work_.token());
}

// The user may end the other program with the status bar's kill button, which restarts.
void DevServer::reportPortTaken() {
    debugLog("[DevServer] Port " + std::to_string(port_) +
             " is in use by a program Vantry did not start; not starting the server");
    setPhase(Phase::idle);
    portConflict_ = true;
    lastError_ = "Port " + std::to_string(port_) + " is already in use";
    notifyChanged();
}

void DevServer::launch(std::uint64_t run) {
    ProcessSpec spec =
        LoginShell::commandSpec(command_, projectPath_, {{"FORCE_COLOR", "0"}, {"NO_COLOR", "1"}});
    spec.recordProcessGroup = true;

    // The handlers run on the child's reader thread, in order; each stream has its own
    // decoder there so a character cut between two reads is joined, not lost.
    struct Streams {
        Utf8StreamDecoder standardOutput;
        Utf8StreamDecoder standardError;
    };
    auto streams = std::make_shared<Streams>();
    std::weak_ptr<DevServer> weak = weak_from_this();
    auto handOver = [weak, run](std::string text, bool fromStandardError) {
        if (text.empty()) return;
        MainQueue::post([weak, run, text = std::move(text), fromStandardError] {
            if (const auto self = weak.lock()) self->receiveOutput(run, text, fromStandardError);
        });
    };

    ChildProcess::Handlers handlers;
    handlers.onStdout = [streams, handOver](const std::string& chunk) {
        handOver(streams->standardOutput.decode(chunk), false);
    };
    handlers.onStderr = [streams, handOver](const std::string& chunk) {
        handOver(streams->standardError.decode(chunk), true);
    };
    handlers.onExit = [streams, handOver, weak, run](const ProcessExit& exit) {
        handOver(streams->standardOutput.finish(), false);
        handOver(streams->standardError.finish(), true);
        MainQueue::post([weak, run, exit] {
            if (const auto self = weak.lock()) self->receiveExit(run, exit);
        });
    };

    std::string error;
    process_ = ChildProcess::start(spec, std::move(handlers), &error);
    if (!process_) {
        setPhase(Phase::idle);
        lastError_ = error;
        notifyChanged();
        return;
    }
    setPhase(Phase::running);
    packagesMissing_ = false;
    // The port was free when this run began: a conflict found by an earlier run is over
    // (until this server reports one of its own).
    portConflict_ = false;
    probe_ = ++probeCounter_;
    scheduleProbe(probe_);
    notifyChanged();
}

void DevServer::stop() { stopRun(true); }

void DevServer::stopRun(bool notify) {
    invalidateProbe();
    ++run_;  // output, exits and launches still on their way are dropped
    work_.renew();
    const bool wasActive = phase_ != Phase::idle || isReady_;
    if (process_) {
        // Signals the whole group: the shell, the server and whatever it started.
        process_->stop(options_.stopGrace);
        process_.reset();
    }
    setPhase(Phase::idle);
    if (notify && wasActive) notifyChanged();
}

void DevServer::restart() {
    stopRun(false);
    output_.clear();
    lastError_.reset();
    packagesMissing_ = false;
    notifyChanged();
    // A later start or stop supersedes this one.
    const std::uint64_t run = run_;
    std::weak_ptr<DevServer> weak = weak_from_this();
    MainQueue::postAfter(
        options_.restartDelay,
        [weak, run] {
            const auto self = weak.lock();
            if (self && self->run_ == run) self->start();
        },
        work_.token());
}

void DevServer::killPortAndRestart() {
    std::weak_ptr<DevServer> weak = weak_from_this();
    ThreadPool::shared().run([weak, port = port_] {
        std::string error;
        if (isTcpPort(port) && !PortSweep::killListeners(static_cast<int>(port), &error)) {
            debugLog("[DevServer] Failed to kill process on port: " + error);
            return;
        }
        MainQueue::post([weak] {
            const auto self = weak.lock();
            if (!self) return;
            self->portConflict_ = false;
            self->lastError_.reset();
            self->restart();
        });
    });
}

void DevServer::receiveOutput(std::uint64_t run, const std::string& text, bool fromStandardError) {
    if (run != run_) return;
    appendOutput(text);
    checkForReadiness(text);
    if (fromStandardError) detectErrors(text);
    notifyChanged();
}

void DevServer::receiveExit(std::uint64_t run, const ProcessExit& exit) {
    if (run != run_ || phase_ != Phase::running) return;
    debugLog("[DevServer] Server on port " + std::to_string(port_) + " stopped (" +
             exit.describe() + ")");
    invalidateProbe();
    process_.reset();
    setPhase(Phase::idle);
    if (exit.exited && exit.status == kCommandNotFound) {
        // The shell found no program for the command: the folder's packages, which
        // provide it, are not installed. No build of the user's code has run.
        packagesMissing_ = true;
        lastError_ = "Packages are not installed: " + lastNotFoundLine(output_);
    } else if (!lastError_) {
        // An error line the server printed says more than its exit does.
        lastError_ = "The development server stopped (" + exit.describe() + ").";
    }
    notifyChanged();
}

void DevServer::appendOutput(const std::string& text) {
    output_ += text;
    trimFront(output_, outputLimit);
}

void DevServer::checkForReadiness(const std::string& text) {
    if (!DevServerOutputClassifier::indicatesReady(text)) return;
    isReady_ = true;
    invalidateProbe();
}

void DevServer::detectErrors(const std::string& text) {
    const auto error = DevServerOutputClassifier::detectError(text, port_);
    if (!error) return;
    if (error->portConflict) portConflict_ = true;
    lastError_ = error->message;
}

void DevServer::invalidateProbe() { probe_ = 0; }

// One probe per interval while the server is not ready. The connect runs on the pool so
// the main loop never waits on it; the next tick is scheduled once its answer is in.
void DevServer::scheduleProbe(std::uint64_t probe) {
    std::weak_ptr<DevServer> weak = weak_from_this();
    MainQueue::postAfter(
        options_.probeInterval,
        [weak, probe] {
            const auto self = weak.lock();
            if (!self || self->probe_ != probe) return;
            ThreadPool::shared().run(
                [weak, probe, port = self->port_] {
                    const bool open = isPortOpen(port);
                    MainQueue::post([weak, probe, open] {
                        const auto self = weak.lock();
                        if (!self || self->probe_ != probe) return;
                        if (!open) {
                            self->scheduleProbe(probe);
                            return;
                        }
                        self->invalidateProbe();
                        self->isReady_ = true;
                        self->notifyChanged();
                    });
                },
                self->work_.token());
        },
        work_.token());
}

}  // namespace vantry
