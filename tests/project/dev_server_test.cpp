/*
 * Drives DevServer against real processes: a Node fixture script or a short shell line, run in a
 * temporary folder with a port chosen for each test. A test starts the server, runs the main loop
 * until the expected state appears, then reads readiness, output, last error and port conflict.
 * The loop has to run for later changes to be noticed; what is checked straight after stop() or
 * restart() must hold at once. Teardown stops the helper processes, then waits for the recorded
 * process groups to disappear.
 */
#include "project/dev_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/debug_log.h"
#include "platform/login_shell.h"
#include "platform/port_probe.h"
#include "platform/proc_stat.h"
#include "platform/process_group_registry.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;
using testing::Contains;

namespace {

constexpr auto kDeadline = 20s;
const std::string kNode = test::nodeExecutable;
const std::string kScript = std::string(VANTRY_TEST_FIXTURES) + "/servers/dev_server.js";

// A free port whose number holds none of the HTTP statuses the error filter treats as
// request noise, so the server's own address-in-use message is judged on its words.
int portWithoutStatusDigits() {
    // Draws again until the number holds none of the four codes: 54013 is rejected because it
    // contains 401, while 41873 is returned.
    for (;;) {
        const int port = test::freeLoopbackPort();
        const std::string digits = std::to_string(port);
        bool clean = true;
        for (const char* status : {"401", "403", "404", "500"}) {
            if (digits.find(status) != std::string::npos) clean = false;
        }
        if (clean) return port;
    }
}

// Joins the pieces into one shell command line. Script path and options are quoted one by one, so
// "waiting for changes" reaches the script as a single argument and characters such as ( or ' are
// not interpreted by the shell.
std::string fixtureLine(const std::vector<std::string>& options) {
    std::string line = kNode + " " + LoginShell::quote(kScript);
    for (const auto& option : options) line += " " + LoginShell::quote(option);
    return line;
}

class DevServerTest : public testing::Test {
  protected:
    void SetUp() override { test::runMainLoopFor(1ms); }  // this thread is the main thread

    // Nothing a test started may outlive it: every group recorded for a server is gone.
    void TearDown() override {
        // Helpers go first, since one started with recorded set also counts in liveGroups() and
        // would keep the wait below from ending. The servers are locals of the test bodies, so
        // those references are already gone here.
        for (const auto& child : outsiders) child->stopAndWait();
        EXPECT_TRUE(test::runMainLoopUntil(
            [] { return ProcessGroupRegistry::shared().liveGroups().empty(); }, kDeadline))
            << "a server's process group outlived its DevServer";
    }

    std::shared_ptr<DevServer> makeServer(const std::string& line, int port,
                                          DevServer::Options options = fast()) {
        return std::make_shared<DevServer>(folder.path().string(), line, port, options);
    }

    static DevServer::Options fast() {
        DevServer::Options options;
        options.probeInterval = 50ms;
        options.restartDelay = 100ms;
        options.stopGrace = 1000ms;
        return options;
    }

    // Readiness by the probe is switched off: only the output can make the server ready.
    static DevServer::Options phraseOnly() {
        DevServer::Options options = fast();
        // One hour lies far beyond kDeadline, so a test's waits run out long before this interval
        // does.
        options.probeInterval = 1h;
        return options;
    }

    // A program of the fixture started outside DevServer: a listener Vantry did not start
    // (or, recorded, one an earlier run left behind), or a client connected to the port.
    std::shared_ptr<ChildProcess> startOutsider(const std::string& mode, bool recorded,
                                                ChildProcess::Handlers handlers = {}) {
        ProcessSpec spec;
        spec.executable = kNode;
        spec.arguments = {kScript, mode, "--port", std::to_string(port)};
        // This flag tells the two kinds of listener apart: start() leaves an unrecorded one alone
        // and reports a conflict, but clears a recorded one.
        spec.recordProcessGroup = recorded;
        std::string error;
        auto child = ChildProcess::start(spec, std::move(handlers), &error);
        EXPECT_TRUE(child) << error;
        if (child) outsiders.push_back(child);
        return child;
    }

    test::TempDir folder;
    const int port = portWithoutStatusDigits();
    // Keeps a second reference to each helper, so it is still stopped in TearDown when a failed
    // ASSERT leaves the test early.
    std::vector<std::shared_ptr<ChildProcess>> outsiders;
};

TEST_F(DevServerTest, ViteArrowLineMakesItReadyAndStartWhileRunningDoesNothing) {
    const auto launches = folder / "launches";
    const std::string arrowLine = "  \u279C  Local:   http://127.0.0.1:" + std::to_string(port);
    auto server = makeServer(fixtureLine({"--listen", "--port", std::to_string(port), "--say",
                                          arrowLine, "--launches", launches.string()}),
                             port, phraseOnly());
    int notifications = 0;
    server->signalChanged().connect([&] { ++notifications; });

    server->start();
    // This call comes before the main loop has run again, the next one once the server is ready.
    // Neither may launch another process.
    server->start();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return server->isReady(); }, kDeadline));
    server->start();
    EXPECT_TRUE(server->isRunning());
    EXPECT_NE(server->output().find(arrowLine), std::string::npos);
    EXPECT_FALSE(server->lastError());
    EXPECT_FALSE(server->portConflict());
    EXPECT_GT(notifications, 0);
    // Gives a surplus launch time to write its line; counting at once could miss it.
    test::runMainLoopFor(200ms);
    EXPECT_EQ(test::linesOf(test::readFile(launches)).size(), 1u);
}

TEST_F(DevServerTest, SilentServerBecomesReadyWhenItsPortAcceptsAConnection) {
    auto server = makeServer(fixtureLine({"--listen", "--port", std::to_string(port)}), port);
    server->start();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return server->isReady(); }, kDeadline));
    EXPECT_TRUE(server->isRunning());
    // Nothing was printed, so no phrase can have made the server ready; only the probe is left.
    EXPECT_EQ(server->output(), "");
}

TEST_F(DevServerTest, ServerThatNeverListensIsProbedUntilStopped) {
    // There is no --listen and the text holds no ready phrase, so neither route to readiness can
    // succeed while the process stays alive.
    auto server = makeServer(fixtureLine({"--say", "waiting for changes"}), port);
    server->start();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return server->output().find("waiting") != std::string::npos; }, kDeadline));
    test::runMainLoopFor(500ms);  // about ten probes
    EXPECT_TRUE(server->isRunning());
    EXPECT_FALSE(server->isReady());

    server->stop();
    EXPECT_FALSE(server->isRunning());
    EXPECT_FALSE(server->isReady());
    EXPECT_NE(server->output().find("waiting"), std::string::npos);  // output is kept
}

TEST_F(DevServerTest, RunsTheLineInTheProjectFolderWithColoursOff) {
    ::setenv("FORCE_COLOR", "3", 1);
    // The shell expands the variables and pwd, so the output shows the environment and folder the
    // child really got. FORCE_COLOR is 3 in the test process and has to arrive as 0, with NO_COLOR
    // set to 1.
    auto server = makeServer("echo \"colours=$FORCE_COLOR/$NO_COLOR in $(pwd)\"", port);
    server->start();
    // "Not running" alone already holds before the launch, so the wait also asks for the last
    // error, which an exit sets even with status 0.
    const bool ended = test::runMainLoopUntil(
        [&] { return !server->isRunning() && server->lastError().has_value(); }, kDeadline);
    ::unsetenv("FORCE_COLOR");
    // Asserted only after the variable is removed: a failed ASSERT returns at once and would leave
    // FORCE_COLOR set for the tests that follow.
    ASSERT_TRUE(ended);
    EXPECT_NE(server->output().find("colours=0/1 in " + folder.path().string()), std::string::npos)
        << server->output();
}

TEST_F(DevServerTest, ServerThatExitsOnItsOwnIsNoticed) {
    struct Case {
        std::vector<std::string> options;
        std::string lastError;
    };
    // Without a detected error the message is built from the exit status, zero included. In the
    // second case the printed error line wins over status 1 and loses its two leading spaces.
    const std::vector<Case> cases = {
        {{"--say", "booting", "--exit", "3"}, "The development server stopped (exit status 3)."},
        // An error line it printed stays the message.
        {{"--warn", "  SyntaxError: Unexpected token (3:4)", "--exit", "1"},
         "SyntaxError: Unexpected token (3:4)"},
        // Errors on standard output only extend the output.
        {{"--say", "TypeError: x is undefined", "--exit", "0"},
         "The development server stopped (exit status 0)."},
    };
    for (const auto& c : cases) {
        auto server = makeServer(fixtureLine(c.options), port);
        server->start();
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return server->lastError().has_value() && !server->isRunning(); }, kDeadline))
            << c.lastError;
        EXPECT_EQ(*server->lastError(), c.lastError);
        EXPECT_FALSE(server->isReady());
        EXPECT_FALSE(server->portConflict());
        EXPECT_FALSE(server->packagesMissing());
        server->stop();  // harmless once it has ended
    }
}

// A dev script whose tool is missing (packages never installed) ends with the shell's 127:
// that is said as such, naming the command, and is no error of the user's code.
TEST_F(DevServerTest, CommandNotFoundSaysThePackagesAreNotInstalled) {
    auto server = makeServer("vantry-tool-that-is-not-installed --port 1", port);
    server->start();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return server->lastError().has_value() && !server->isStartingOrRunning(); },
        kDeadline));
    EXPECT_TRUE(server->packagesMissing());
    // Only the prefix is compared as fixed text. The command name and "not found" may stand
    // anywhere in the message, so the test does not depend on one shell's wording.
    EXPECT_THAT(*server->lastError(), testing::StartsWith("Packages are not installed: "));
    EXPECT_THAT(*server->lastError(), testing::HasSubstr("vantry-tool-that-is-not-installed"));
    EXPECT_THAT(*server->lastError(), testing::HasSubstr("not found"));

    server->clearLastError();
    EXPECT_FALSE(server->packagesMissing());
}

TEST_F(DevServerTest, AddressInUseMessageIsAPortConflictThatAlsoReadsAsReady) {
    const std::string message =
        "Error: listen EADDRINUSE: address already in use :::" + std::to_string(port);
    // The fixture only prints the message; it is not told to listen or to exit. With probing out
    // of reach, the text alone accounts for both the port conflict and the readiness.
    auto server = makeServer(fixtureLine({"--warn", message}), port, phraseOnly());
    server->start();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return server->portConflict(); }, kDeadline));
    EXPECT_EQ(server->lastError(), "Port " + std::to_string(port) + " is already in use");
    EXPECT_TRUE(server->isReady());  // "already" holds "ready"
    EXPECT_TRUE(server->isRunning());
}

TEST_F(DevServerTest, ForeignListenerIsLeftAloneUntilTheUserKillsThePort) {
    auto foreign = startOutsider("--listen", false);
    ASSERT_TRUE(foreign);
    // The listener must be accepting before start(), otherwise the port would look free and the
    // server would be launched.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return isPortOpen(port); }, kDeadline));
    // A program merely connected to the port is never a target.
    auto connected = std::make_shared<std::atomic<bool>>(false);
    ChildProcess::Handlers clientHandlers;
    // Any output of the client is taken as the sign that it is connected. The handler shares
    // ownership of the flag because the client runs on until TearDown, when this test's locals are
    // gone.
    clientHandlers.onStdout = [connected](const std::string&) { *connected = true; };
    auto client = startOutsider("--connect", false, std::move(clientHandlers));
    ASSERT_TRUE(client);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return connected->load(); }, kDeadline));

    // Not launched at all: a server that moves to the next free port (as Vite does) would
    // otherwise come up elsewhere while the preview shows the other program.
    const auto launches = folder / "launches";
    auto server = makeServer(fixtureLine({"--listen", "--port", std::to_string(port), "--say",
                                          "server running", "--launches", launches.string()}),
                             port);
    server->start();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return server->portConflict() && !server->isStartingOrRunning(); }, kDeadline))
        << server->output();
    EXPECT_EQ(server->lastError(), "Port " + std::to_string(port) + " is already in use");
    EXPECT_FALSE(server->isReady());
    test::runMainLoopFor(200ms);  // past a few probe intervals: no probe counts either
    EXPECT_FALSE(server->isReady());
    // The fixture writes this file when it is launched, so its absence shows that the command
    // never ran.
    EXPECT_FALSE(std::filesystem::exists(launches));
    EXPECT_TRUE(foreign->isRunning());
    EXPECT_TRUE(isPortOpen(port));

    server->killPortAndRestart();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !foreign->isRunning(); }, kDeadline));
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return server->isRunning() && server->isReady(); }, kDeadline))
        << server->output();
    EXPECT_FALSE(server->portConflict());
    EXPECT_FALSE(server->lastError());
    EXPECT_TRUE(client->isRunning());
}

TEST_F(DevServerTest, StaleListenerOfAnEarlierRunIsClearedBeforeTheStart) {
    // Being recorded is what sets this listener apart from the foreign one in the test above, and
    // it is enough for start() to remove it without a kill request.
    auto stale = startOutsider("--listen", true);
    ASSERT_TRUE(stale);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return isPortOpen(port); }, kDeadline));

    auto server = makeServer(
        fixtureLine({"--listen", "--port", std::to_string(port), "--say", "server running"}), port);
    server->start();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return server->isReady(); }, kDeadline))
        << server->output();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !stale->isRunning(); }, kDeadline));
    EXPECT_TRUE(server->isRunning());
    EXPECT_FALSE(server->portConflict());
    EXPECT_FALSE(server->lastError());
    EXPECT_NE(test::readFile(DebugLogSink::shared().path())
                  .find("[DevServer] Cleared stale process on port " + std::to_string(port)),
              std::string::npos);
}

TEST_F(DevServerTest, StopEndsTheShellTheServerAndWhatTheServerStarted) {
    const auto family = folder / "family";
    auto server = makeServer(
        fixtureLine({"--listen", "--port", std::to_string(port), "--family", family.string()}),
        port);
    server->start();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return server->isReady(); }, kDeadline));
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return test::linesOf(test::readFile(family)).size() == 1; }, kDeadline));
    // The fixture writes one line with two process ids, its own and that of the process it
    // started. The group is looked up now, while both are alive, and kept for the checks after
    // stop().
    pid_t nodePid = 0, grandchildPid = 0;
    std::istringstream(test::readFile(family)) >> nodePid >> grandchildPid;
    const auto node = ProcStat::read(nodePid);
    ASSERT_TRUE(node);
    const auto grandchild = ProcStat::read(grandchildPid);
    ASSERT_TRUE(grandchild);
    EXPECT_EQ(grandchild->processGroup, node->processGroup);
    // The group is recorded, so the sweep at quit can find it after a crash.
    EXPECT_THAT(ProcessGroupRegistry::shared().liveGroups(), Contains(node->processGroup));

    server->stop();
    EXPECT_FALSE(server->isRunning());
    EXPECT_FALSE(server->isReady());
    // Asks about the whole group and not only the Node process, so a surviving shell or grandchild
    // also fails the test.
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return !ProcStat::groupHasLiveMember(node->processGroup); }, kDeadline));
    // A leader already reads as ended while its last threads still close its files.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !isPortOpen(port); }, kDeadline));
}

TEST_F(DevServerTest, RestartClearsAtOnceAndLaunchesAgain) {
    const auto launches = folder / "launches";
    auto server = makeServer(fixtureLine({"--listen", "--port", std::to_string(port), "--warn",
                                          "SyntaxError: boom", "--launches", launches.string()}),
                             port);
    server->start();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return server->isReady() && server->lastError().has_value(); }, kDeadline));

    server->restart();
    // The main loop is not run between restart() and these checks, so they see what the call
    // itself cleared, before the second launch can report anything.
    EXPECT_EQ(server->output(), "");
    EXPECT_FALSE(server->lastError());
    EXPECT_FALSE(server->isRunning());
    EXPECT_FALSE(server->isReady());

    // Two lines in the launches file show that a second process ran; readiness alone could not
    // tell the two runs apart.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return test::linesOf(test::readFile(launches)).size() == 2 && server->isReady(); },
        kDeadline));
    EXPECT_TRUE(server->isRunning());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return server->lastError().has_value(); }, kDeadline));
    EXPECT_EQ(*server->lastError(), "SyntaxError: boom");
}

TEST_F(DevServerTest, LaunchFailureIsReportedAndStartCanBeTriedAgain) {
    // makeServer uses the existing folder, so the server is built directly here, with a working
    // directory that does not exist yet.
    auto server = std::make_shared<DevServer>((folder / "missing").string(),
                                              fixtureLine({"--say", "ready"}), port, fast());
    server->start();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return server->lastError().has_value(); }, kDeadline));
    EXPECT_NE(server->lastError()->find("missing"), std::string::npos) << *server->lastError();
    EXPECT_FALSE(server->isRunning());
    server->stop();

    // With the folder in place the same object can launch. The old error is cleared by hand, so
    // the last check shows that the second start adds none.
    std::filesystem::create_directory(folder / "missing");
    server->clearLastError();
    server->start();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return server->isReady(); }, kDeadline));
    EXPECT_FALSE(server->lastError());
}

TEST_F(DevServerTest, OutputKeepsSplitCharactersAndReplacesInvalidBytes) {
    auto server = makeServer(fixtureLine({"--split-utf8"}), port, phraseOnly());
    server->start();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return server->output().find("byte\n") != std::string::npos; }, kDeadline));
    // The arrow takes three bytes in UTF-8, so an incomplete character has to be held back until
    // the rest arrives; decoded piece by piece it would turn into replacement characters. The
    // invalid byte becomes a single U+FFFD and the text around it stays.
    EXPECT_EQ(server->output(), "caf\u00E9 \u279C ok\nbad\uFFFDbyte\n");
    EXPECT_TRUE(server->isReady());  // the arrow, though it came in two pieces
}

TEST_F(DevServerTest, OutputKeepsOnlyTheLatestText) {
    auto server = makeServer(fixtureLine({"--flood", "600000"}), port, phraseOnly());
    server->start();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return server->output().find("END OF FLOOD\n") != std::string::npos; }, kDeadline));
    // Sizes are in bytes. The text may fall short of the limit by less than 200, which leaves room
    // for where the cut falls but catches a trim that throws away far more than it must.
    EXPECT_LE(server->output().size(), DevServer::outputLimit);
    EXPECT_GT(server->output().size(), DevServer::outputLimit - 200);
    const std::string tail = "END OF FLOOD\n";
    // The newest text has to survive, so the trimming must take from the front.
    EXPECT_EQ(server->output().substr(server->output().size() - tail.size()), tail);
}

}  // namespace
