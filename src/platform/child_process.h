#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cancellation_token.h"

namespace vantry {

// What to run: an explicit executable and argument list, never a shell unless the caller
// names one as the executable.
struct ProcessSpec {
    std::string executable;              // absolute path, or a name looked up on PATH
    std::vector<std::string> arguments;  // without argv[0]
    std::optional<std::string> workingDirectory;
    // The child's whole environment; unset means the application's own.
    std::optional<std::map<std::string, std::string>> environment;
    bool withStdin = false;  // keep a pipe to the child's standard input
    // Record the child's process group in ProcessGroupRegistry::shared() so the port
    // sweep at quit (and at the next start after a crash) knows Vantry started it.
    bool recordProcessGroup = false;
    // When this token is cancelled the child's group is stopped (as stop() does), and a
    // child whose token is already cancelled is not started. runProcess uses the token of
    // the pool or serial-queue work it runs in when none is given here.
    std::optional<CancellationToken> cancellation;
    // The signal that asks the group to end before KILL: TERM, or HUP for a shell on a
    // terminal (an interactive shell ignores TERM).
    int stopSignal = SIGTERM;
    // The controller (master) side of a pseudo-terminal: the child then runs in a session
    // of its own with the terminal as its controlling terminal and its standard input,
    // output and error, and there are no pipes (the terminal's owner reads the controller).
    std::optional<int> terminal;
};

// How a child ended.
struct ProcessExit {
    bool exited = false;  // ended through exit(); otherwise killed by a signal
    int status = 0;       // exit status, or the signal number
    bool success() const { return exited && status == 0; }
    std::string describe() const;  // "exit status 1", "signal 9"
};

// One child process in its own process group. Its standard output and error are read as
// data arrives on a background reader, so no child ever blocks on a full pipe; the
// callbacks run on that reader thread, in order, and onExit runs last, once both pipes
// have ended and the child has been reaped. When the child leaves a process behind that
// still holds the pipes, the reader keeps draining them until that one ends too (or is
// stopped: stopping signals the whole group, TERM, then KILL after a short grace).
//
// The reader owns what it uses, so dropping the last reference is safe at any time: the
// child's standard input is closed, the child itself is not stopped, and the handlers
// still run (they hold their owners weakly).
class ChildProcess : public std::enable_shared_from_this<ChildProcess> {
  public:
    using OutputHandler = std::function<void(const std::string& chunk)>;
    using ExitHandler = std::function<void(const ProcessExit& exit)>;

    // How long a group gets to end after the stop signal before KILL.
    static constexpr std::chrono::milliseconds defaultStopGrace{2000};

    struct Handlers {
        OutputHandler onStdout;
        OutputHandler onStderr;
        ExitHandler onExit;
    };

    // Starts the child. On failure (missing executable, bad folder) returns nullptr and
    // fills error with a sentence naming the executable and the reason.
    static std::shared_ptr<ChildProcess> start(const ProcessSpec& spec, Handlers handlers,
                                               std::string* error = nullptr);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    pid_t processGroup() const { return pid_; }
    bool isRunning() const;

    // Writes to the child's standard input. False when there is no pipe or the child has
    // gone (a broken pipe is an error, never a signal that ends Vantry).
    bool writeToStdin(const std::string& data);
    void closeStdin();

    // The stop signal to the group, KILL after the grace if anything of it is left.
    // Returns at once; the escalation happens in the background.
    void stop(std::chrono::milliseconds grace = defaultStopGrace);
    // The same, but returns only when no process of the group is left (or after the grace
    // plus a short bound for the KILL to land).
    void stopAndWait(std::chrono::milliseconds grace = defaultStopGrace);

    // Blocks until the child has ended and onExit has run. Not from within a handler.
    ProcessExit wait();
    // The same, giving up after timeout (nothing when the child has not ended by then).
    std::optional<ProcessExit> waitFor(std::chrono::milliseconds timeout);

    // Ends every child this process started whose group still has a live member: the
    // stop signal to each group, then KILL after the grace to what is left. Returns when
    // all of them are gone, or a short bound after the grace. For the way out at quit.
    static void stopEveryChild(std::chrono::milliseconds grace);

  private:
    ChildProcess() = default;
    struct State;
    struct Live;
    static Live& live();
    std::shared_ptr<State> state_;
    pid_t pid_ = -1;
};

// Collected output of a child run to its end.
struct ProcessResult {
    ProcessExit exit;
    std::string standardOutput;
    std::string standardError;
    std::optional<std::string> launchError;  // set when the child could not start
};

// Runs a child to its end on the calling thread (not the main thread), collecting both
// pipes. With a timeout, the group is stopped when it passes and the result says so in
// timedOut. When the work it runs in is cancelled (or ProcessSpec::cancellation is), the
// group is stopped and the result is what the child left; a child cancelled before it
// starts is not started (launchError says so).
ProcessResult runProcess(const ProcessSpec& spec,
                         std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                         bool* timedOut = nullptr);

}  // namespace vantry
