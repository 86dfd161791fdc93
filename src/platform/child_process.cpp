#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/proc_stat.h"
#include "platform/process_group_registry.h"

extern char** environ;

namespace vantry {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string ProcessExit::describe() const {
    return (exited ? "exit status " : "signal ") + std::to_string(status);
}

namespace {

// A write to a pipe whose reader has gone must come back as EPIPE, not end Vantry.
// Left alone when someone already installed a handler of their own.
void ignoreBrokenPipeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGPIPE, SIG_IGN);
    });
}

std::optional<std::string> pathVariable(const ProcessSpec& spec) {
    if (spec.environment) {
        const auto found = spec.environment->find("PATH");
        if (found == spec.environment->end()) return std::nullopt;
        return found->second;
    }
    if (const char* value = std::getenv("PATH")) return value;
    return std::nullopt;
}

// The file to run: a name without a slash is looked up on the PATH the child will have
// (only absolute entries, so the working folder never decides what runs). Returns 0 or
// the errno to report.
int resolveExecutable(const ProcessSpec& spec, std::string& resolved) {
    const std::string& name = spec.executable;
    if (name.empty()) return ENOENT;
    if (name.find('/') != std::string::npos) {
        resolved = name;
        return 0;
    }
    const std::string path = pathVariable(spec).value_or("/usr/local/bin:/usr/bin:/bin");
    int error = ENOENT;
    for (size_t begin = 0; begin <= path.size();) {
        size_t end = path.find(':', begin);
        if (end == std::string::npos) end = path.size();
        const std::string folder = path.substr(begin, end - begin);
        begin = end + 1;
        if (folder.empty() || folder[0] != '/') continue;
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (::access(candidate.c_str(), X_OK) == 0) {
            resolved = candidate;
            return 0;
        }
        error = EACCES;
    }
    return error;
}

std::vector<std::string> environmentOf(const ProcessSpec& spec) {
    std::vector<std::string> entries;
    if (spec.environment) {
        for (const auto& [name, value] : *spec.environment) entries.push_back(name + "=" + value);
    } else {
        for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
    }
    return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

ProcessExit exitFromStatus(int status) {
    if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
    if (WIFSIGNALED(status)) return {false, WTERMSIG(status)};
    return {};
}

void closeIfOpen(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace

// Everything the reader and the stop escalation use; they hold it, so a ChildProcess may
// go at any time.
struct ChildProcess::State : std::enable_shared_from_this<ChildProcess::State> {
    pid_t pid = -1;
    unsigned long long leaderStartTime = 0;
    bool recorded = false;
    int stopSignal = SIGTERM;
    Handlers handlers;  // used by the reader thread only
    CancellationToken::Subscription cancelled;

    std::mutex stdinMutex;
    int stdinFd = -1;

    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id readerThread;
    bool reaped = false;
    bool finished = false;  // onExit has run
    ProcessExit exit;
    bool stopping = false;
    bool stopDone = false;
    Clock::time_point killAt;
    bool groupGone = false;  // once seen gone, never signalled again

    ~State() { closeIfOpen(stdinFd); }

    bool groupIsLive() {
        {
            std::lock_guard lock(mutex);
            if (groupGone) return false;
        }
        const bool live = ProcStat::groupIsLive(pid, leaderStartTime);
        std::lock_guard lock(mutex);
        // A zombie leader still holds the group's id; only a reaped one lets it go.
        if (!live && reaped) groupGone = true;
        return live && !groupGone;
    }

    // The reader is done and nothing of the group is left.
    bool isOver() {
        {
            std::lock_guard lock(mutex);
            if (!finished) return false;
        }
        return !groupIsLive();
    }

    void forgetGroupIfGone() {
        if (recorded && !groupIsLive()) ProcessGroupRegistry::shared().forget(pid);
    }

    void readUntilEnd(int out, int err, int pidFd) {
        {
            std::lock_guard lock(mutex);
            readerThread = std::this_thread::get_id();
        }
        pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {pidFd, POLLIN, 0}};
        std::vector<char> buffer(64 * 1024);
        bool childReaped = false;
        while (fds[0].fd >= 0 || fds[1].fd >= 0 || !childReaped) {
            // Without a pidfd (old kernels) the child's end is looked for every 50 ms.
            const int timeout = !childReaped && fds[2].fd < 0 ? 50 : -1;
            if (::poll(fds, 3, timeout) < 0) {
                if (errno != EINTR) std::this_thread::sleep_for(milliseconds(10));
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
                if (n > 0) {
                    const auto& handler = i == 0 ? handlers.onStdout : handlers.onStderr;
                    if (handler) handler(std::string(buffer.data(), size_t(n)));
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                }
            }
            if (!childReaped && (fds[2].fd < 0 || fds[2].revents)) {
                int status = 0;
                const pid_t result = ::waitpid(pid, &status, WNOHANG);
                if (result == pid || (result < 0 && errno == ECHILD)) {
                    childReaped = true;
                    closeIfOpen(fds[2].fd);
                    fds[2].fd = -1;
                    std::lock_guard lock(mutex);
                    reaped = true;
                    if (result == pid) exit = exitFromStatus(status);
                }
            }
        }

        forgetGroupIfGone();
        ProcessExit result;
        {
            std::lock_guard lock(mutex);
            result = exit;
        }
        if (handlers.onExit) handlers.onExit(result);
        handlers = {};
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        changed.notify_all();
    }

    void signalGroupIfLive(int signal) {
        // Only while members are left: an empty group's id could belong to someone else.
        if (groupIsLive()) ::kill(-pid, signal);
    }

    // Starts the escalation once; a later request with a shorter grace still shortens it.
    void requestStop(milliseconds grace) {
        const auto at = Clock::now() + grace;
        {
            std::lock_guard lock(mutex);
            if (stopping) {
                killAt = std::min(killAt, at);
                return;
            }
            stopping = true;
            killAt = at;
        }
        try {
            std::thread([self = shared_from_this()] { self->escalate(); }).detach();
        } catch (const std::system_error&) {
            // No thread for a grace period: end the group at once.
            signalGroupIfLive(SIGKILL);
            {
                std::lock_guard lock(mutex);
                stopDone = true;
            }
            changed.notify_all();
        }
    }

    void escalate() {
        signalGroupIfLive(stopSignal);
        while (groupIsLive()) {
            {
                std::lock_guard lock(mutex);
                if (Clock::now() >= killAt) break;
            }
            std::this_thread::sleep_for(milliseconds(25));
        }
        signalGroupIfLive(SIGKILL);
        const auto bound = Clock::now() + std::chrono::seconds(2);
        while (groupIsLive() && Clock::now() < bound) std::this_thread::sleep_for(milliseconds(10));
        forgetGroupIfGone();
        {
            std::lock_guard lock(mutex);
            stopDone = true;
        }
        changed.notify_all();
    }
};

// Every child started here whose group may still have members, for stopEveryChild. A
// record stays until its reader has finished and its group is gone.
struct ChildProcess::Live {
    std::mutex mutex;
    std::vector<std::shared_ptr<State>> states;

    void add(std::shared_ptr<State> state) {
        std::lock_guard lock(mutex);
        std::erase_if(states, [](const auto& s) { return s->isOver(); });
        states.push_back(std::move(state));
    }

    std::vector<std::shared_ptr<State>> snapshot() {
        std::lock_guard lock(mutex);
        std::erase_if(states, [](const auto& s) { return s->isOver(); });
        return states;
    }
};

ChildProcess::Live& ChildProcess::live() {
    // Never destroyed: readers may still end while the program exits.
    static auto* children = new Live();
    return *children;
}

std::shared_ptr<ChildProcess> ChildProcess::start(const ProcessSpec& spec, Handlers handlers,
                                                  std::string* error) {
    ignoreBrokenPipeSignal();
    auto fail = [&](const std::string& reason) -> std::shared_ptr<ChildProcess> {
        if (error) *error = "Could not start " + spec.executable + ": " + reason;
        return nullptr;
    };

    std::string executable;
    if (const int lookup = resolveExecutable(spec, executable); lookup != 0)
        return fail(std::strerror(lookup));
    if (spec.workingDirectory) {
        struct stat info {};
        const int folderError = ::stat(spec.workingDirectory->c_str(), &info) != 0 ? errno
                                : !S_ISDIR(info.st_mode)                           ? ENOTDIR
                                                                                   : 0;
        if (folderError)
            return fail("working folder " + *spec.workingDirectory + ": " +
                        std::strerror(folderError));
    }

    if (spec.cancellation && spec.cancellation->isCancelled()) return fail("cancelled");

    // On a terminal the child reads and writes the terminal; otherwise pipes.
    std::string terminalPath;
    if (spec.terminal) {
        char name[128];
        if (const int ptsError = ::ptsname_r(*spec.terminal, name, sizeof name); ptsError != 0)
            return fail(std::string("no terminal: ") + std::strerror(ptsError));
        terminalPath = name;
    }

    int out[2] = {-1, -1}, err[2] = {-1, -1}, in[2] = {-1, -1};
    auto closeAll = [&] {
        for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1]}) closeIfOpen(fd);
    };
    if (!spec.terminal && (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 ||
                           (spec.withStdin && ::pipe2(in, O_CLOEXEC) != 0))) {
        const int pipeError = errno;
        closeAll();
        return fail(std::strerror(pipeError));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (spec.terminal) {
        // Opened after setsid by a session leader without one, the terminal becomes the
        // child's controlling terminal.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, terminalPath.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
    } else {
        if (spec.withStdin)
            posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    }
    if (spec.workingDirectory)
        posix_spawn_file_actions_addchdir_np(&actions, spec.workingDirectory->c_str());
    // Descriptors that some library opened without close-on-exec stay ours too.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // Its own process group (on a terminal: its own session, which leads a group of the
    // same id), default signal handling (Vantry ignores SIGPIPE; the child must not
    // inherit that) and nothing blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes,
                             (spec.terminal ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP) |
                                 POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t signals;
    sigfillset(&signals);
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);

    std::vector<std::string> argumentStrings{spec.executable};
    argumentStrings.insert(argumentStrings.end(), spec.arguments.begin(), spec.arguments.end());
    std::vector<std::string> environmentStrings = environmentOf(spec);
    auto argv = pointersTo(argumentStrings);
    auto envp = pointersTo(environmentStrings);

    pid_t pid = -1;
    const int spawnError =
        ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawnError != 0) {
        closeAll();
        return fail(std::strerror(spawnError));
    }
    for (int* childEnd : {&out[1], &err[1], &in[0]}) {
        closeIfOpen(*childEnd);
        *childEnd = -1;
    }
    for (int readEnd : {out[0], err[0]})
        if (readEnd >= 0) ::fcntl(readEnd, F_SETFL, O_NONBLOCK);

    auto state = std::make_shared<State>();
    state->pid = pid;
    state->stopSignal = spec.stopSignal;
    if (const auto leader = ProcStat::read(pid)) state->leaderStartTime = leader->startTime;
    state->handlers = std::move(handlers);
    state->stdinFd = in[1];
    if (spec.recordProcessGroup) {
        ProcessGroupRegistry::shared().record(pid);
        state->recorded = true;
    }
    // -1 on kernels without pidfds; the reader then looks for the child's end by polling.
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));

    try {
        std::thread([state, readEnd = out[0], errorEnd = err[0], pidFd] {
            state->readUntilEnd(readEnd, errorEnd, pidFd);
        }).detach();
    } catch (const std::system_error& threadError) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        closeAll();
        closeIfOpen(pidFd);
        state->stdinFd = -1;
        return fail(threadError.what());
    }

    live().add(state);
    if (spec.cancellation) {
        // Held weakly: the token may outlive the child by far.
        auto subscription = spec.cancellation->onCancel(
            [weak = std::weak_ptr<State>(state), grace = defaultStopGrace] {
                if (const auto cancelled = weak.lock()) cancelled->requestStop(grace);
            });
        std::lock_guard lock(state->mutex);
        state->cancelled = std::move(subscription);
    }

    std::shared_ptr<ChildProcess> child(new ChildProcess());
    child->state_ = std::move(state);
    child->pid_ = pid;
    return child;
}

void ChildProcess::stopEveryChild(std::chrono::milliseconds grace) {
    const auto states = live().snapshot();
    if (states.empty()) return;
    const auto killAt = Clock::now() + grace;
    for (const auto& state : states) state->signalGroupIfLive(state->stopSignal);
    const auto anyLive = [&] {
        for (const auto& state : states)
            if (state->groupIsLive()) return true;
        return false;
    };
    while (anyLive() && Clock::now() < killAt) std::this_thread::sleep_for(milliseconds(25));
    for (const auto& state : states) state->signalGroupIfLive(SIGKILL);
    // KILL cannot be caught; the bound only guards against a process stuck in the kernel.
    const auto bound = Clock::now() + std::chrono::seconds(2);
    while (anyLive() && Clock::now() < bound) std::this_thread::sleep_for(milliseconds(10));
    for (const auto& state : states) state->forgetGroupIfGone();
}

ChildProcess::~ChildProcess() {
    // Nobody can write any more; a child reading its input to the end can now finish.
    closeStdin();
}

bool ChildProcess::isRunning() const {
    std::lock_guard lock(state_->mutex);
    return !state_->reaped;
}

bool ChildProcess::writeToStdin(const std::string& data) {
    std::lock_guard lock(state_->stdinMutex);
    if (state_->stdinFd < 0) return false;
    for (size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(state_->stdinFd, data.data() + done, data.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno != EINTR)
            return false;  // EPIPE: the child has gone (SIGPIPE is ignored)
    }
    return true;
}

void ChildProcess::closeStdin() {
    std::lock_guard lock(state_->stdinMutex);
    closeIfOpen(state_->stdinFd);
    state_->stdinFd = -1;
}

void ChildProcess::stop(std::chrono::milliseconds grace) { state_->requestStop(grace); }

void ChildProcess::stopAndWait(std::chrono::milliseconds grace) {
    stop(grace);
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->stopDone; });
    // The group is gone, so the pipes end at once, unless a process that left the group
    // still holds them; onExit is not waited for beyond a short bound then, nor when
    // called from a handler (the reader would wait for itself).
    if (state_->readerThread != std::this_thread::get_id())
        state_->changed.wait_for(lock, std::chrono::seconds(2), [&] { return state_->finished; });
}

ProcessExit ChildProcess::wait() {
    std::unique_lock lock(state_->mutex);
    if (state_->readerThread != std::this_thread::get_id())
        state_->changed.wait(lock, [&] { return state_->finished; });
    return state_->exit;
}

std::optional<ProcessExit> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    if (!state_->changed.wait_for(lock, timeout, [&] { return state_->finished; }))
        return std::nullopt;
    return state_->exit;
}

ProcessResult runProcess(const ProcessSpec& spec, std::optional<std::chrono::milliseconds> timeout,
                         bool* timedOut) {
    // Shared with the reader, which may outlive this call when a process that left the
    // group keeps the pipes open.
    struct Collected {
        std::mutex mutex;
        std::string out, err;
    };
    auto collected = std::make_shared<Collected>();
    ChildProcess::Handlers handlers;
    handlers.onStdout = [collected](const std::string& chunk) {
        std::lock_guard lock(collected->mutex);
        collected->out += chunk;
    };
    handlers.onStderr = [collected](const std::string& chunk) {
        std::lock_guard lock(collected->mutex);
        collected->err += chunk;
    };

    if (timedOut) *timedOut = false;
    ProcessResult result;
    ProcessSpec bound = spec;
    if (!bound.cancellation) bound.cancellation = CancellationToken::current();
    std::string error;
    const auto child = ChildProcess::start(bound, std::move(handlers), &error);
    if (!child) {
        result.launchError = error;
        return result;
    }
    child->closeStdin();

    // Cancelling stops the group at once (start subscribed to the token); the wait then
    // only needs a bound for a process that left the group and still holds the pipes.
    const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
    const auto step = bound.cancellation ? milliseconds(50) : milliseconds(1000);
    std::optional<ProcessExit> exit;
    for (;;) {
        const auto now = Clock::now();
        const bool expired = now >= deadline;
        const bool cancelled = bound.cancellation && bound.cancellation->isCancelled();
        if (expired || cancelled) {
            if (expired && timedOut) *timedOut = true;
            child->stopAndWait(milliseconds(1000));
            exit = child->waitFor(milliseconds(0));
            break;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - now);
        if ((exit = child->waitFor(std::min(step, left)))) break;
    }
    result.exit = exit.value_or(ProcessExit{});
    std::lock_guard lock(collected->mutex);
    result.standardOutput = collected->out;
    result.standardError = collected->err;
    return result;
}

}  // namespace vantry
