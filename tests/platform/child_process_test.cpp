/*
 * Runs real shell scripts and programs as child processes and checks their output, their reported
 * end and which processes survive. Children are started in two ways: runProcess blocks and returns
 * the collected result, while ChildProcess::start returns an object that reports through handlers.
 * For the second way a Collector gathers the reports under a lock and a Reaper stops the child
 * when the test leaves its scope. Tests of stopping first wait for a line or file from the script,
 * because only then are its traps and grandchildren in place. The process ids read there show
 * afterwards whether the whole group has gone.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>

#include "platform/thread_pool.h"
#include "test_support.h"

namespace vantry {
namespace {

using namespace std::chrono_literals;

// Alive means running: a zombie has ended (and may never be collected when init does not
// reap orphans).
bool isAlive(pid_t pid) {
    // The file disappears once a process has ended and been collected, so failing to read it means
    // not alive.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    // The stat line reads like "42 (name) S 1", and the name may itself contain parentheses or
    // spaces. Searching from the end finds the parenthesis that closes it, and the state letter
    // stands two characters further on.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Collects what a child reports through its handlers, for waiting on from the test.
struct Collector : std::enable_shared_from_this<Collector> {
    // Guards out, err and exit, which the handlers fill while the test thread waits or reads.
    std::mutex mutex;
    std::condition_variable changed;
    std::string out, err;
    // Empty until the exit handler has run, so it also tells whether the end was reported.
    std::optional<ProcessExit> exit;

    ChildProcess::Handlers handlers() {
        // Each handler holds a shared pointer to the collector, so a late report still finds it
        // alive. This needs a collector made with make_shared; shared_from_this throws on one that
        // no shared pointer owns.
        auto self = shared_from_this();
        return {[self](const std::string& chunk) { self->add(self->out, chunk); },
                [self](const std::string& chunk) { self->add(self->err, chunk); },
                [self](const ProcessExit& e) {
                    std::lock_guard lock(self->mutex);
                    self->exit = e;
                    self->changed.notify_all();
                }};
    }
    void add(std::string& to, const std::string& chunk) {
        std::lock_guard lock(mutex);
        to += chunk;
        changed.notify_all();
    }
    // Waits (with a generous safety bound) for a complete first line of standard output.
    std::string firstLine() {
        std::unique_lock lock(mutex);
        // A line can arrive in several chunks, so the wait looks for the newline and not just for
        // output. If the time runs out, the search below finds nothing and the whole output so far
        // is returned.
        changed.wait_for(lock, 20s, [&] { return out.find('\n') != std::string::npos; });
        return out.substr(0, out.find('\n'));
    }
    std::string output() {
        std::lock_guard lock(mutex);
        return out;
    }
};

// Ends a child whatever the test's outcome.
struct Reaper {
    std::shared_ptr<ChildProcess> child;
    ~Reaper() {
        // The grace is zero because the test is over by then. This also runs when a failed ASSERT
        // leaves the test early, so a sleep of 300 seconds is not left behind.
        if (child) child->stopAndWait(0ms);
    }
};

ProcessSpec program(const std::string& executable, std::vector<std::string> arguments = {},
                    std::optional<std::string> workingDirectory = std::nullopt) {
    ProcessSpec spec;
    spec.executable = executable;
    spec.arguments = std::move(arguments);
    spec.workingDirectory = std::move(workingDirectory);
    return spec;
}

ProcessSpec shell(const std::string& script) { return program("/bin/sh", {"-c", script}); }

TEST(ChildProcessTest, DrainsMegabytesOnBothPipesAtOnce) {
    // Both pipes fill at the same time; reading one to its end first would deadlock.
    const auto result = runProcess(
        shell("(yes 0123456789 | head -c 5500000 >&2) & yes abcdefghi | head -c 6000000; wait"));
    ASSERT_FALSE(result.launchError);
    EXPECT_TRUE(result.exit.success()) << result.exit.describe();

    // The numbers come from the line lengths: 6000000 bytes of 10-byte lines make 600000 lines,
    // and 5500000 bytes of 11-byte lines make 500000.
    std::string expectedOut, expectedErr;
    for (int i = 0; i < 600000; ++i) expectedOut += "abcdefghi\n";
    for (int i = 0; i < 500000; ++i) expectedErr += "0123456789\n";
    EXPECT_EQ(result.standardOutput.size(), expectedOut.size());
    // Comparing inside EXPECT_TRUE keeps megabytes of text out of the log when the contents
    // differ.
    EXPECT_TRUE(result.standardOutput == expectedOut);
    EXPECT_EQ(result.standardError.size(), expectedErr.size());
    EXPECT_TRUE(result.standardError == expectedErr);
}

TEST(ChildProcessTest, StopAndWaitEndsGrandchildrenToo) {
    struct Case {
        const char* name;
        const char* script;  // prints the grandchild's pid first
        bool leaderExitsFirst;
    };
    // In the first case the shell stays until its grandchild ends. In the second it exits at once,
    // and the sleep keeps the inherited pipes open.
    const Case cases[] = {
        {"leader waits for it", "sleep 300 & echo $!; wait", false},
        {"leader leaves it holding the pipes", "sleep 300 & echo $!", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto collector = std::make_shared<Collector>();
        std::string error;
        Reaper reaper{ChildProcess::start(shell(c.script), collector->handlers(), &error)};
        auto& child = reaper.child;
        ASSERT_TRUE(child) << error;
        const pid_t grandchild = std::stoi(collector->firstLine());
        ASSERT_TRUE(isAlive(grandchild));

        if (c.leaderExitsFirst) {
            // isRunning turns false when the leader has exited, even though its output pipes are
            // still held open.
            ASSERT_TRUE(test::runMainLoopUntil([&] { return !child->isRunning(); }, 20s));
            // The grandchild still writes to our pipes, so the end is not reported yet.
            EXPECT_FALSE(child->waitFor(0ms));
        }
        child->stopAndWait();
        EXPECT_FALSE(isAlive(child->pid()));
        EXPECT_FALSE(isAlive(grandchild));
        // With a zero wait this only succeeds if the end was already known when stopAndWait
        // returned.
        const auto exit = child->waitFor(0ms);
        ASSERT_TRUE(exit);
        // A leader that had already exited keeps its own status 0 although its group is stopped
        // later. One that was still waiting ends by the TERM signal, number 15.
        EXPECT_EQ(exit->describe(), c.leaderExitsFirst ? "exit status 0" : "signal 15");
    }
}

TEST(ChildProcessTest, ChildIgnoringTermIsKilledAfterTheGrace) {
    auto collector = std::make_shared<Collector>();
    Reaper reaper{ChildProcess::start(shell("trap '' TERM; echo ready; while :; do sleep 1; done"),
                                      collector->handlers())};
    ASSERT_TRUE(reaper.child);
    // The script prints ready after setting its trap. Stopping it earlier could hit the shell
    // while TERM still ends it, and the kill would go untested.
    ASSERT_EQ(collector->firstLine(), "ready");

    reaper.child->stopAndWait(200ms);
    EXPECT_FALSE(isAlive(reaper.child->pid()));
    const auto exit = reaper.child->waitFor(0ms);
    ASSERT_TRUE(exit);
    EXPECT_FALSE(exit->exited);
    EXPECT_EQ(exit->status, SIGKILL);
}

TEST(ChildProcessTest, ReportsHowTheChildEnded) {
    struct Case {
        const char* script;
        bool exited;
        int status;
        const char* description;
    };
    // The double dollar is the shell's own process id, so the last two scripts end themselves by a
    // signal. The status then holds the signal number, and success needs both a normal exit and
    // status 0.
    const Case cases[] = {
        {"exit 0", true, 0, "exit status 0"},
        {"exit 3", true, 3, "exit status 3"},
        {"kill -TERM $$", false, SIGTERM, "signal 15"},
        {"kill -KILL $$", false, SIGKILL, "signal 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const auto result = runProcess(shell(c.script));
        EXPECT_EQ(result.exit.exited, c.exited);
        EXPECT_EQ(result.exit.status, c.status);
        EXPECT_EQ(result.exit.describe(), c.description);
        EXPECT_EQ(result.exit.success(), c.exited && c.status == 0);
    }
}

TEST(ChildProcessTest, StartFailuresNameTheProgramAndTheReason) {
    test::TempDir temp;
    const auto notExecutable = (temp / "notes.txt").string();
    // The content is a valid script, so the missing execute permission is what makes the start
    // fail.
    test::writeFile(notExecutable, "#!/bin/sh\necho hi\n");
    ::chmod(notExecutable.c_str(), 0644);

    struct Case {
        ProcessSpec spec;
        std::string error;
    };
    // Errors about the program and about the working folder read differently: the latter name the
    // folder as well, so a missing folder is not mistaken for a missing program.
    const Case cases[] = {
        {program("/no/such/program"),
         "Could not start /no/such/program: No such file or directory"},
        {program("vantry-no-such-program"),
         "Could not start vantry-no-such-program: No such file or directory"},
        {program(notExecutable), "Could not start " + notExecutable + ": Permission denied"},
        {program("/bin/sh", {"-c", "true"}, "/no/such/folder"),
         "Could not start /bin/sh: working folder /no/such/folder: No such file or directory"},
        {program("/bin/sh", {"-c", "true"}, notExecutable),
         "Could not start /bin/sh: working folder " + notExecutable + ": Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::string error;
        EXPECT_EQ(ChildProcess::start(c.spec, {}, &error), nullptr);
        EXPECT_EQ(error, c.error);
        // runProcess hands on the same text as start, so both ways of starting are checked against
        // one expectation.
        EXPECT_EQ(runProcess(c.spec).launchError, c.error);
    }
}

TEST(ChildProcessTest, HonoursWorkingFolderEnvironmentAndItsPath) {
    test::TempDir temp;
    // Found only through the PATH given to the child, not the test's own.
    const auto stub = temp / "bin" / "vantry-env-stub";
    // The stub prints its folder, the value and HOME, one per line. The form ${HOME-unset} prints
    // the word unset only when the variable does not exist at all.
    test::writeFile(stub, "#!/bin/sh\npwd\nprintf '%s\\n' \"$VANTRY_VALUE\" \"${HOME-unset}\"\n");
    ::chmod(stub.c_str(), 0755);
    std::filesystem::create_directories(temp / "work");

    ProcessSpec spec = program("vantry-env-stub");
    spec.workingDirectory = (temp / "work").string();
    // The map replaces the inherited environment and does not add to it: HOME is not listed, so
    // the stub prints unset. The value holds a space, a dollar sign and quotes to show that
    // nothing expands it on the way.
    spec.environment = std::map<std::string, std::string>{
        {"PATH", (temp / "bin").string() + ":/usr/bin:/bin"}, {"VANTRY_VALUE", "a b $x 'q'"}};
    const auto result = runProcess(spec);
    ASSERT_FALSE(result.launchError) << *result.launchError;
    EXPECT_EQ(result.standardOutput, (temp / "work").string() + "\na b $x 'q'\nunset\n");
}

TEST(ChildProcessTest, StandardInput) {
    // A live child reads what is written and ends once its input is closed.
    auto cat = std::make_shared<Collector>();
    ProcessSpec spec = program("cat");
    spec.withStdin = true;
    Reaper reaper{ChildProcess::start(spec, cat->handlers())};
    ASSERT_TRUE(reaper.child);
    EXPECT_TRUE(reaper.child->writeToStdin("hello\n"));
    // cat reads until its input ends, so without this the wait below would not return.
    reaper.child->closeStdin();
    EXPECT_TRUE(reaper.child->wait().success());
    EXPECT_EQ(cat->output(), "hello\n");
    EXPECT_FALSE(reaper.child->writeToStdin("after close"));

    // A child that has gone: a broken pipe is an answer, not a signal that ends us.
    ProcessSpec gone = shell("exit 0");
    gone.withStdin = true;
    Reaper goneReaper{ChildProcess::start(gone, {})};
    ASSERT_TRUE(goneReaper.child);
    // Waiting first makes sure the reader is gone before the write, so the write has to fail.
    goneReaper.child->wait();
    EXPECT_FALSE(goneReaper.child->writeToStdin(std::string(1 << 20, 'x')));

    // Without a pipe nothing can be written.
    Reaper noPipe{ChildProcess::start(shell("exit 0"), {})};
    ASSERT_TRUE(noPipe.child);
    EXPECT_FALSE(noPipe.child->writeToStdin("x"));
}

TEST(ChildProcessTest, DroppingTheObjectClosesInputAndStillReportsTheEnd) {
    auto collector = std::make_shared<Collector>();
    ProcessSpec spec = program("cat");
    spec.withStdin = true;
    auto child = ChildProcess::start(spec, collector->handlers());
    ASSERT_TRUE(child);
    // Kept because the object is dropped next, and the fallback below still needs the process id.
    const pid_t pid = child->pid();
    // Nothing stops the child explicitly. Dropping the object closes its input, cat sees the end
    // of it and exits with status 0.
    child.reset();

    std::unique_lock lock(collector->mutex);
    // The wait releases the collector's mutex while it sleeps, which lets the exit handler store
    // its result.
    const bool ended =
        collector->changed.wait_for(lock, 20s, [&] { return bool(collector->exit); });
    // The negative id addresses the process group led by the child. The object is gone, so this is
    // the way left to clean up.
    if (!ended) ::kill(-pid, SIGKILL);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(collector->exit->success());
}

TEST(ChildProcessTest, RunProcessTimeoutStopsTheGroup) {
    bool timedOut = false;
    // Output written before the timeout is kept: the result still holds the grandchild's id and
    // the partial line.
    const auto result =
        runProcess(shell("sleep 300 & echo $!; echo partial >&2; wait"), 1000ms, &timedOut);
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(result.standardError, "partial\n");
    ASSERT_FALSE(result.standardOutput.empty());
    EXPECT_FALSE(isAlive(std::stoi(result.standardOutput)));
    EXPECT_EQ(result.exit.describe(), "signal 15");
}

// A child of cancelled work is ended with its group, also one that ignores TERM; a child
// whose token is cancelled before it starts is not started.
TEST(ChildProcessTest, CancellingTheWorkEndsItsChildsGroup) {
    test::TempDir temp;
    const auto pidFile = temp / "grandchild";
    ThreadPool pool(1);
    std::promise<ProcessResult> finished;
    // No token is passed to runProcess. Cancelling the pool's work has to reach the child it
    // started all the same.
    const auto work = pool.run([&] {
        finished.set_value(runProcess(
            shell("trap '' TERM; sleep 300 & echo $! > " + pidFile.string() + "; wait")));
    });
    // Waits for the newline and not just for the file, because the shell creates the file before
    // echo writes the id. By then the trap is set as well.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return test::readFile(pidFile).find('\n') != std::string::npos; }, 20s));
    const pid_t grandchild = std::stoi(test::readFile(pidFile));

    work.cancel();
    const ProcessResult result = finished.get_future().get();
    // The sleep inherits the ignored TERM from the shell, so both of them have to be ended by
    // KILL, signal 9.
    EXPECT_EQ(result.exit.describe(), "signal 9");
    EXPECT_FALSE(isAlive(grandchild));

    ProcessSpec late = shell("echo started");
    // The token is cancelled before the start, so the launch is refused and the script's echo
    // never shows up in the output.
    late.cancellation = CancellationToken();
    late.cancellation->cancel();
    const ProcessResult refused = runProcess(late);
    EXPECT_EQ(refused.launchError, "Could not start /bin/sh: cancelled");
    EXPECT_EQ(refused.standardOutput, "");
}

// The way out at quit: every child still running, also one nobody holds any more and one
// that ignores TERM, is gone when stopEveryChild returns.
TEST(ChildProcessTest, StopEveryChildEndsEveryGroupLeft) {
    auto polite = std::make_shared<Collector>();
    auto stubborn = std::make_shared<Collector>();
    Reaper politeReaper{
        ChildProcess::start(shell("sleep 300 & echo $!; wait"), polite->handlers())};
    // This child gets no Reaper, because a Reaper would hold the object that the test drops on
    // purpose.
    auto stubbornChild =
        ChildProcess::start(shell("trap '' TERM; sleep 300 & echo $!; while :; do sleep 1; done"),
                            stubborn->handlers());
    ASSERT_TRUE(politeReaper.child);
    ASSERT_TRUE(stubbornChild);
    // Each group gives two ids, the shell and its sleep. Reading the first lines also waits until
    // both scripts have started their sleep and the stubborn one has set its trap.
    const pid_t pids[] = {politeReaper.child->pid(), std::stoi(polite->firstLine()),
                          stubbornChild->pid(), std::stoi(stubborn->firstLine())};
    stubbornChild.reset();  // dropped, not stopped
    for (pid_t pid : pids) ASSERT_TRUE(isAlive(pid));

    ChildProcess::stopEveryChild(200ms);
    for (pid_t pid : pids) EXPECT_FALSE(isAlive(pid)) << pid;
}

// On a terminal the child gets it as its controlling terminal and its three streams.
TEST(ChildProcessTest, AChildOnATerminalHasItAsItsControllingTerminal) {
    // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal, and O_CLOEXEC
    // closes this descriptor in programs that are executed.
    const int controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(controller, 0);
    ASSERT_EQ(::grantpt(controller), 0);
    ASSERT_EQ(::unlockpt(controller), 0);
    // ptsname returns a buffer that a later call may overwrite, so the name is copied at once.
    const std::string name = ::ptsname(controller);

    // tty prints the name of the terminal on standard input. Opening /dev/tty succeeds only for a
    // process with a controlling terminal, so the word controlling appears only then. The last
    // echo checks standard error.
    ProcessSpec spec = shell("tty; exec 3</dev/tty && echo controlling; echo to-stderr >&2");
    spec.terminal = controller;
    auto collector = std::make_shared<Collector>();
    Reaper reaper{ChildProcess::start(spec, collector->handlers())};
    ASSERT_TRUE(reaper.child);

    std::string screen;
    char buffer[256];
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (screen.find("to-stderr") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        pollfd ready{controller, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the loop condition, which checks the
        // overall limit of 20 seconds.
        if (::poll(&ready, 1, 100) <= 0) continue;
        const ssize_t n = ::read(controller, buffer, sizeof buffer);
        // On Linux reading the controller fails once the other side is closed, so an early end of
        // the child ends the loop too.
        if (n <= 0) break;
        screen.append(buffer, size_t(n));
    }
    // The terminal turns each newline into a carriage return and a newline, hence the \r\n after
    // each line.
    EXPECT_EQ(screen, name + "\r\ncontrolling\r\nto-stderr\r\n");
    EXPECT_TRUE(reaper.child->wait().success());
    EXPECT_EQ(collector->output(), "") << "no pipes: everything went to the terminal";
    ::close(controller);
}

}  // namespace
}  // namespace vantry
