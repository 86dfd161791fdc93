// The way out at quit, tested on a real process: a stand-in for the application's process
// (tests/support/quit_harness.cpp) runs real children, is told to quit the way the
// application is, and once it has exited nothing it started may still run, while a
// program it did not start (a listener on a swept port) and another running instance's
// server are left alone.
//
// This test process adopts the harnesses' orphans (it is their subreaper), so whatever a
// harness leaves behind shows up as a child of this process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "git_repo.h"
#include "platform/child_process.h"
#include "platform/port_probe.h"
#include "platform/proc_stat.h"
#include "platform/process_environment.h"
#include "platform/process_group_registry.h"
#include "platform/xdg_paths.h"
#include "running_vantry.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr auto kDeadline = 60s;
const fs::path kFixtures = VANTRY_TEST_FIXTURES;

// Parent and state from /proc/<pid>/stat; nothing when the process is gone.
std::optional<std::pair<pid_t, char>> parentAndState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    char state = '?';
    pid_t parent = 0;
    fields >> state >> parent;
    return std::make_pair(parent, state);
}

bool isAlive(pid_t pid) {
    const auto stat = parentAndState(pid);
    return stat && stat->second != 'Z';
}

// The live children of this process that it did not start itself: what a harness left.
std::vector<pid_t> adoptedChildren(const std::set<pid_t>& ours) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        const auto stat = parentAndState(pid);
        if (stat && stat->first == ::getpid() && stat->second != 'Z' && !ours.count(pid))
            found.push_back(pid);
    }
    return found;
}

std::vector<pid_t> pidsIn(const fs::path& file) {
    std::vector<pid_t> pids;
    std::ifstream in(file);
    for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
    return pids;
}

void writeExecutable(const fs::path& file, const std::string& text) {
    test::writeFile(file, text);
    fs::permissions(file, fs::perms::owner_all);
}

ProcessSpec harness(std::vector<std::string> arguments,
                    const std::map<std::string, std::string>& extraEnvironment = {},
                    const std::optional<fs::path>& folder = std::nullopt) {
    ProcessSpec spec;
    spec.executable = VANTRY_QUIT_HARNESS;
    spec.arguments = std::move(arguments);
    auto environment = currentEnvironment();
    for (const auto& [name, value] : extraEnvironment) environment[name] = value;
    spec.environment = environment;
    if (folder) spec.workingDirectory = folder->string();
    return spec;
}

// A listener Vantry did not start.
ProcessSpec foreignListener(int port) {
    ProcessSpec spec;
    spec.executable = test::nodeExecutable;
    spec.arguments = {"-e", "require('net').createServer(() => {}).listen(" + std::to_string(port) +
                                ", '127.0.0.1', () => console.log('listening'))"};
    return spec;
}

using Program = test::RunningVantry;

// Quits the harness as the application is quit and waits for its end.
void quit(Program& program) {
    ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    const auto exit = program.waitForExit(kDeadline);
    ASSERT_TRUE(exit) << "the way out did not end: " << program.output();
    EXPECT_TRUE(exit->success()) << exit->describe();
    EXPECT_NE(program.output().find("[Harness] done"), std::string::npos) << program.output();
}

class QuitTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

    void SetUp() override {
        foreignPort_ = test::freeLoopbackPort();
        foreign_ = std::make_unique<Program>(foreignListener(foreignPort_));
        ASSERT_TRUE(foreign_->waitForOutput("listening", kDeadline));
        // Named like the children that ignore TERM below, in a group of its own.
        ProcessSpec sleeper;
        sleeper.executable = "sleep";
        sleeper.arguments = {"600"};
        foreignSleep_ = std::make_unique<Program>(sleeper);
        ASSERT_TRUE(foreignSleep_->isRunning());
    }

    // Records the foreign listener's group as if it were one that a crashed instance
    // started before the group id came back for another program: the id matches, the
    // leader's start time does not.
    void recordALookalikeGroup() {
        const auto listener = ProcStat::read(foreign_->pid());
        ASSERT_TRUE(listener);
        const nlohmann::json document = {{"bootId", ProcStat::bootId()},
                                         {"groups",
                                          {{{"pgid", listener->processGroup},
                                            {"leaderStartTime", listener->startTime - 1},
                                            {"ownerPid", 1},
                                            {"ownerStartTime", 0}}}}};
        test::writeFile(ProcessGroupRegistry::shared().file(), document.dump());
    }

    // After a harness has gone: nothing it started runs, the foreign programs do.
    void expectNothingLeftBut(std::set<pid_t> ours) {
        ours.insert({foreign_->pid(), foreignSleep_->pid()});
        EXPECT_EQ(adoptedChildren(ours), std::vector<pid_t>{}) << "left running after quit";
        EXPECT_TRUE(foreign_->isRunning());
        EXPECT_TRUE(isPortOpen(foreignPort_));
        EXPECT_TRUE(foreignSleep_->isRunning());
    }

    test::TempDir temp_;
    int foreignPort_ = 0;
    std::unique_ptr<Program> foreign_;
    std::unique_ptr<Program> foreignSleep_;
};

}  // namespace

// Whatever runs at quit ends with everything it started, also what ignores TERM, alone
// or all at once, and the way out stays short with long work still queued. Programs
// Vantry did not start stay, also one named like its children and one whose group id
// was once recorded as Vantry's.
TEST_F(QuitTest, EveryChildEndsBeforeTheProcessExits) {
    const fs::path pids = temp_ / "pids";
    // npm, and what it started, both deaf to TERM; they never finish on their own.
    const fs::path bin = temp_ / "bin";
    writeExecutable(bin / "npm",
                    "#!/bin/sh\ntrap '' TERM\necho $$ >> \"$QUIT_TEST_PIDS\"\n"
                    "sleep 600 &\necho $! >> \"$QUIT_TEST_PIDS\"\nwait\n");
    writeExecutable(bin / "npm-ok", "#!/bin/sh\nexit 0\n");

    // A project whose dependencies are not installed yet.
    const fs::path project = temp_ / "project";
    test::writeFile(project / "package.json",
                    R"({"name": "slow", "scripts": {"dev": "vite --port )" +
                        std::to_string(test::freeLoopbackPort()) +
                        R"("}, "devDependencies": {"vite": "5.4.11"}})");
    test::writeFile(project / "package-lock.json", "{}");

    // The bridge's resources; one bridge script that ignores TERM and starts another.
    const fs::path resources = temp_ / "resources";
    fs::copy(kFixtures / "agent" / "bridge", resources, fs::copy_options::recursive);
    const fs::path deafResources = temp_ / "deaf-resources";
    fs::copy(resources, deafResources, fs::copy_options::recursive);
    test::writeFile(deafResources / "agent-bridge.js", R"js(
const fs = require('fs');
const deaf = "process.on('SIGTERM', () => {}); setInterval(() => {}, 1000)";
const child = require('child_process').spawn(process.execPath, ['-e', deaf], {stdio: 'ignore'});
process.on('SIGTERM', () => {});
fs.appendFileSync(process.env.QUIT_TEST_PIDS, `${process.pid}\n${child.pid}\n`);
setInterval(() => {}, 1000);
)js");

    // A dev server whose shell and a child of it ignore TERM.
    const int serverPort = test::freeLoopbackPort();
    const std::string serverCommand =
        "trap '' TERM; echo $$ >> \"$QUIT_TEST_PIDS\"; sleep 600 & echo $! >> "
        "\"$QUIT_TEST_PIDS\"; " +
        test::nodeExecutable + " '" + (kFixtures / "servers" / "dev_server.js").string() +
        "' --listen --port " + std::to_string(serverPort) + " --say 'server running'; wait";
    // The terminal's shell: it ignores the hang-up and TERM, and so does its child.
    writeExecutable(bin / "deaf-shell",
                    "#!/bin/sh\ntrap '' HUP TERM\necho $$ >> \"$QUIT_TEST_PIDS\"\n"
                    "sleep 600 &\necho $! >> \"$QUIT_TEST_PIDS\"\nwait\n");

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::size_t started;  // pids written once it runs
    };
    const std::string path = bin.string() + ":" + std::getenv("PATH");
    const Case cases[] = {
        {"a dependency install", {"--load", project.string()}, 2},
        {"the bridge's first npm ci",
         {"--bridge", resources.string(), (bin / "npm").string(), project.string()},
         2},
        {"a bridge that ignores TERM",
         {"--bridge", deafResources.string(), (bin / "npm-ok").string(), project.string()},
         2},
        {"long work queued in the pool", {"--busy-pool", "40", pids.string()}, 6},
        {"the terminal's shell",
         {"--terminal", (bin / "deaf-shell").string(), project.string()},
         2},
        {"a dev server, the bridge, the terminal and an install at once",
         {"--serve", std::to_string(serverPort), serverCommand, "--bridge", deafResources.string(),
          (bin / "npm-ok").string(), project.string(), "--terminal", (bin / "deaf-shell").string(),
          project.string(), "--load", project.string()},
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(pids);
        std::error_code ignored;
        fs::remove_all(XdgPaths::dataHome() / "Vantry" / "AgentBridge", ignored);

        auto arguments = c.arguments;
        arguments.insert(arguments.end(), {"--sweep", std::to_string(foreignPort_)});
        recordALookalikeGroup();
        Program app(
            harness(arguments, {{"PATH", path}, {"QUIT_TEST_PIDS", pids.string()}}, project));
        ASSERT_TRUE(app.waitForOutput("[Harness] ready"));
        if (std::ranges::count(c.arguments, "--serve") > 0) {
            ASSERT_TRUE(app.waitForOutput("[Harness] server ready", kDeadline)) << app.output();
        }
        ASSERT_TRUE(
            test::runMainLoopUntil([&] { return pidsIn(pids).size() >= c.started; }, kDeadline))
            << app.output();
        quit(app);

        const auto started = pidsIn(pids);
        for (pid_t pid : started) EXPECT_FALSE(isAlive(pid)) << pid;
        expectNothingLeftBut({});
        EXPECT_FALSE(isPortOpen(serverPort));
        // The bridge's staging folder went with its npm.
        const fs::path bridgeFolder = XdgPaths::dataHome() / "Vantry" / "AgentBridge";
        for (const auto& entry : fs::directory_iterator(bridgeFolder, ignored))
            EXPECT_NE(entry.path().filename().string().rfind(".install-", 0), 0u) << entry.path();
    }
}

// Two instances of one user share the record of started groups: the way out of one ends
// neither the other's server nor a program the user runs, but does end what an instance
// that crashed left behind.
TEST_F(QuitTest, TheSweepEndsOnlyItsOwnAndCrashedInstancesGroups) {
    const std::string script = (kFixtures / "servers" / "dev_server.js").string();
    auto serve = [&](int port) {
        return harness({"--serve", std::to_string(port),
                        test::nodeExecutable + " '" + script + "' --listen --port " +
                            std::to_string(port) + " --say 'server running'"},
                       {}, temp_.path());
    };
    const int otherPort = test::freeLoopbackPort();
    const int crashedPort = test::freeLoopbackPort();

    Program other(serve(otherPort));
    ASSERT_TRUE(other.waitForOutput("[Harness] server ready")) << other.output();
    auto crashed = std::make_unique<Program>(serve(crashedPort));
    ASSERT_TRUE(crashed->waitForOutput("[Harness] server ready")) << crashed->output();
    ASSERT_EQ(::kill(crashed->pid(), SIGKILL), 0);
    ASSERT_TRUE(crashed->waitForExit(kDeadline));
    crashed.reset();
    ASSERT_TRUE(isPortOpen(crashedPort)) << "the crashed instance's server outlived it";

    Program quitting(
        harness({"--sweep", std::to_string(otherPort) + "," + std::to_string(crashedPort) + "," +
                                std::to_string(foreignPort_)}));
    ASSERT_TRUE(quitting.waitForOutput("[Harness] ready"));
    quit(quitting);

    EXPECT_TRUE(isPortOpen(otherPort)) << "another running instance's server was ended";
    EXPECT_TRUE(other.isRunning());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !isPortOpen(crashedPort); }, kDeadline))
        << "what a crashed instance left was not swept";

    quit(other);
    EXPECT_FALSE(isPortOpen(otherPort));
    expectNothingLeftBut({});
}

// A push that waits on the network at quit ends with the process: git and the helper it
// started for the transfer are gone, and the way out does not wait for the transfer.
TEST_F(QuitTest, AGitPushInFlightEndsWithTheProcess) {
    const fs::path repo = temp_ / "repo";
    const fs::path origin = temp_ / "origin.git";
    test::gitInit(repo);
    test::writeFile(repo / "index.js", "console.log('hi')\n");
    test::gitCommitAll(repo, "First");
    test::gitInitBare(origin);
    test::git(repo, {"remote", "add", "origin", origin.string()});
    // Fetches answer at once; the push goes to a server that accepts and never answers.
    const int silentPort = test::freeLoopbackPort();
    test::LoopbackListener silent(silentPort);
    ASSERT_TRUE(silent.listening());
    test::git(repo, {"config", "remote.origin.pushurl",
                     "http://127.0.0.1:" + std::to_string(silentPort) + "/repo.git"});

    Program app(harness({"--push", repo.string(), "--sweep", std::to_string(foreignPort_)},
                        {{"http_proxy", ""}, {"https_proxy", ""}, {"all_proxy", ""}}));
    ASSERT_TRUE(app.waitForOutput("[Harness] pushing", kDeadline)) << app.output();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return silent.hasPendingConnection(); }, kDeadline))
        << app.output();
    quit(app);
    expectNothingLeftBut({});
}
