#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/agent_bridge.h"
#include "bridge_activity.h"
#include "platform/main_queue.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace fs = std::filesystem;

namespace {

constexpr auto kDeadline = 30s;
const fs::path kBridgeFixture = fs::path(VANTRY_TEST_FIXTURES) / "agent" / "bridge";

void makeExecutable(const fs::path& file, const std::string& contents, mode_t mode = 0755) {
    test::writeFile(file, contents);
    ::chmod(file.c_str(), mode);
}

bool hasEntry(const AgentBridge& bridge, const std::string& message) {
    const auto messages = test::messagesOf(bridge);
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// Fake node and npm in a folder of their own: node hands over to the real one (running the
// fixture bridge), npm records each call and "installs" by making node_modules in its
// working folder, with more output than a pipe holds.
class AgentBridgeSetupTest : public testing::Test {
  protected:
    void SetUp() override {
        test::runMainLoopFor(1ms);  // this thread is the main thread
        std::error_code ignored;
        fs::remove_all(AgentBridge::bridgeDirectory(), ignored);
        fs::copy(kBridgeFixture, resources.path(), fs::copy_options::recursive);
        makeExecutable(tools / "bin" / "node",
                       "#!/bin/sh\nexec '" + test::nodeExecutable + "' \"$@\"\n");
        writeNpm(0);
    }

    void writeNpm(int status) {
        makeExecutable(
            tools / "bin" / "npm",
            "#!/bin/sh\n"
            "printf '%s|%s|%s\\n' \"$PWD\" \"$*\" \"$PATH\" >> '" +
                npmLog().string() +
                "'\n"
                "mkdir -p node_modules/.bin && cp package-lock.json node_modules/lock-used.json\n"
                "head -c 200000 /dev/zero | tr '\\0' x\n"
                "exit " +
                std::to_string(status) + "\n");
    }

    fs::path npmLog() const { return tools / "npm-calls.log"; }
    std::vector<std::string> npmCalls() const {
        return fs::exists(npmLog()) ? test::linesOf(test::readFile(npmLog()))
                                    : std::vector<std::string>{};
    }

    AgentBridge::Options options() const {
        AgentBridge::Options options;
        options.nodeLocations = {(tools / "bin" / "node").string()};
        options.resourcesDirectory = resources.path();
        return options;
    }

    // Starts a bridge and runs the main loop until its launch has been reported.
    std::shared_ptr<AgentBridge> startBridge(AgentBridge::Options options) {
        auto bridge = AgentBridge::create("sk-ant-test-key", std::move(options));
        bridge->start(project.path().string());
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] {
                const auto messages = test::messagesOf(*bridge);
                return !messages.empty() && (messages.back() == "Agent started" ||
                                             messages.back().rfind("Failed to start: ", 0) == 0);
            },
            kDeadline))
            << testing::PrintToString(test::messagesOf(*bridge));
        return bridge;
    }

    std::shared_ptr<AgentBridge> startBridge() { return startBridge(options()); }

    std::vector<std::string> leftoverStagingFolders() const {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(AgentBridge::bridgeDirectory())) {
            const auto name = entry.path().filename().string();
            if (name.rfind(".install-", 0) == 0) left.push_back(name);
        }
        return left;
    }

    fs::path bridgeFile(const std::string& name) const {
        return AgentBridge::bridgeDirectory() / name;
    }

    test::TempDir tools;
    test::TempDir resources;
    test::TempDir project;
};

TEST_F(AgentBridgeSetupTest, FirstStartInstallsAndSecondStartOnlyCopies) {
    auto first = startBridge();
    EXPECT_THAT(
        test::messagesOf(*first),
        ElementsAre("Starting agent bridge...", "Setting up agent environment...",
                    "Installing dependencies (first run)...", "Dependencies installed successfully",
                    "Agent environment ready", "Agent started"));
    const std::regex stamped(R"(\[\d\d:\d\d:\d\d\] .*)");
    for (const auto& entry : first->activityLog())
        EXPECT_TRUE(std::regex_match(entry, stamped)) << entry;
    EXPECT_FALSE(first->isSettingUp());
    EXPECT_FALSE(first->lastError());

    for (const char* name : {"agent-bridge.js", "package.json", "package-lock.json"})
        EXPECT_EQ(test::readFile(bridgeFile(name)), test::readFile(resources / name)) << name;
    // npm ci ran once, from the shipped lockfile, in a staging folder of the bridge folder
    // that is gone now; its node_modules took the place of the missing one.
    const auto calls = npmCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_THAT(calls[0], StartsWith((AgentBridge::bridgeDirectory() / ".install-").string()));
    EXPECT_THAT(calls[0], HasSubstr("|ci|" + (tools / "bin").string() +
                                    ":/usr/local/bin:/opt/homebrew/bin:"));
    EXPECT_EQ(test::readFile(bridgeFile("node_modules/lock-used.json")),
              test::readFile(resources / "package-lock.json"));
    EXPECT_TRUE(leftoverStagingFolders().empty());
    first->stop();

    // The copies are replaced at every start; npm does not run again.
    test::writeFile(bridgeFile("agent-bridge.js"), "stale");
    auto second = startBridge();
    EXPECT_THAT(test::messagesOf(*second),
                ElementsAre("Starting agent bridge...", "Setting up agent environment...",
                            "Agent environment ready", "Agent started"));
    EXPECT_EQ(test::readFile(bridgeFile("agent-bridge.js")),
              test::readFile(resources / "agent-bridge.js"));
    EXPECT_EQ(npmCalls().size(), 1u);
    second->stop();

    // A new lockfile shipped with the application installs again.
    test::writeFile(resources / "package-lock.json",
                    test::readFile(resources / "package-lock.json") + "\n");
    auto third = startBridge();
    EXPECT_THAT(test::messagesOf(*third),
                ElementsAre("Starting agent bridge...", "Setting up agent environment...",
                            "Updating dependencies...", "Dependencies installed successfully",
                            "Agent environment ready", "Agent started"));
    EXPECT_EQ(npmCalls().size(), 2u);
    EXPECT_EQ(test::readFile(bridgeFile("node_modules/lock-used.json")),
              test::readFile(resources / "package-lock.json"));
}

TEST_F(AgentBridgeSetupTest, AFailedInstallIsNeverKeptAndIsTriedAgain) {
    writeNpm(1);
    auto failed = startBridge();
    EXPECT_THAT(test::messagesOf(*failed),
                ElementsAre("Starting agent bridge...", "Setting up agent environment...",
                            "Installing dependencies (first run)...", "Warning: npm install failed",
                            "Agent environment ready", "Agent started"));
    EXPECT_FALSE(fs::exists(bridgeFile("node_modules"))) << "a failed install is not put in place";
    EXPECT_TRUE(leftoverStagingFolders().empty());
    failed->stop();

    writeNpm(0);
    auto installed = startBridge();
    EXPECT_TRUE(hasEntry(*installed, "Dependencies installed successfully"));
    const std::string goodLock = test::readFile(bridgeFile("node_modules/lock-used.json"));
    installed->stop();

    // An update that fails keeps the working packages, and the next start tries it again.
    test::writeFile(resources / "package-lock.json",
                    test::readFile(resources / "package-lock.json") + " ");
    writeNpm(1);
    auto updateFailed = startBridge();
    EXPECT_TRUE(hasEntry(*updateFailed, "Updating dependencies..."));
    EXPECT_TRUE(hasEntry(*updateFailed, "Warning: npm install failed"));
    EXPECT_EQ(test::readFile(bridgeFile("node_modules/lock-used.json")), goodLock);
    updateFailed->stop();

    writeNpm(0);
    auto updated = startBridge();
    EXPECT_TRUE(hasEntry(*updated, "Updating dependencies..."));
    EXPECT_TRUE(hasEntry(*updated, "Dependencies installed successfully"));
    EXPECT_EQ(test::readFile(bridgeFile("node_modules/lock-used.json")),
              test::readFile(resources / "package-lock.json"));
    EXPECT_EQ(npmCalls().size(), 4u);
}

TEST_F(AgentBridgeSetupTest, AnNpmThatCannotRunStillLetsTheBridgeLaunch) {
    auto options = this->options();
    options.npmPath = (tools / "missing" / "npm").string();
    auto bridge = startBridge(options);
    EXPECT_THAT(
        test::messagesOf(*bridge),
        ElementsAre("Starting agent bridge...", "Setting up agent environment...",
                    "Installing dependencies (first run)...", "Warning: Could not run npm install",
                    "Agent environment ready", "Agent started"));
}

// Stopping the bridge (closing the project, quitting) while npm installs ends npm and what
// it started, also when they ignore TERM, removes the staging folder and launches nothing.
// Staging folders that a crash left behind are removed at the next start.
TEST_F(AgentBridgeSetupTest, StoppingDuringTheInstallEndsItAndLeftoversGoAtTheNextStart) {
    const fs::path pids = tools / "npm-pids";
    makeExecutable(tools / "bin" / "npm", "#!/bin/sh\ntrap '' TERM\necho $$ >> '" + pids.string() +
                                              "'\nsleep 600 &\necho $! >> '" + pids.string() +
                                              "'\nwait\n");
    auto bridge = AgentBridge::create("sk-ant-test-key", options());
    bridge->start(project.path().string());
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return fs::exists(pids) && test::linesOf(test::readFile(pids)).size() == 2; },
        kDeadline));
    std::vector<pid_t> started;
    for (const auto& line : test::linesOf(test::readFile(pids))) started.push_back(std::stoi(line));

    bridge->stop();
    const auto gone = [](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        return !std::getline(in, stat) || stat.substr(stat.rfind(')') + 2, 1) == "Z";
    };
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return gone(started[0]) && gone(started[1]) && leftoverStagingFolders().empty(); },
        kDeadline));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !bridge->isSettingUp(); }, kDeadline));
    EXPECT_FALSE(hasEntry(*bridge, "Agent started"));
    EXPECT_FALSE(fs::exists(bridgeFile("node_modules")));

    // A crash during an install leaves its staging folder; a link of that name is not
    // Vantry's and is neither followed nor removed.
    fs::create_directories(bridgeFile(".install-Ab12Cd") / "node_modules" / "left");
    test::TempDir outside;
    test::writeFile(outside / "keep.txt", "keep");
    fs::create_directory_symlink(outside.path(), bridgeFile(".install-link"));
    writeNpm(0);
    auto next = startBridge();
    EXPECT_TRUE(hasEntry(*next, "Agent started"));
    EXPECT_FALSE(fs::exists(bridgeFile(".install-Ab12Cd")));
    EXPECT_TRUE(fs::is_symlink(bridgeFile(".install-link")));
    EXPECT_EQ(test::readFile(outside / "keep.txt"), "keep");
}

TEST_F(AgentBridgeSetupTest, NpmIsTheOneBesideTheNodeFound) {
    // As version managers install it: node below a folder that is itself named node.
    const fs::path bin = tools / "versions" / "node" / "v20.1.0" / "bin";
    makeExecutable(bin / "node", "#!/bin/sh\nexec '" + test::nodeExecutable + "' \"$@\"\n");
    fs::copy_file(tools / "bin" / "npm", bin / "npm");
    fs::remove(tools / "bin" / "npm");
    auto options = this->options();
    options.nodeLocations = {(tools / "nowhere" / "node").string(), (bin / "node").string(),
                             (tools / "bin" / "node").string()};
    auto bridge = startBridge(options);
    EXPECT_TRUE(hasEntry(*bridge, "Dependencies installed successfully"));
    ASSERT_EQ(npmCalls().size(), 1u);
    EXPECT_THAT(npmCalls()[0], HasSubstr("|ci|" + bin.string() + ":/usr/local/bin:"));
}

TEST_F(AgentBridgeSetupTest, TheBridgeRunsInTheProjectWithItsOwnEnvironment) {
    const fs::path report = tools / "launch.txt";
    makeExecutable(tools / "bin" / "node",
                   "#!/bin/sh\n"
                   "{ printf 'cwd=%s\\n' \"$PWD\"; printf 'args=%s\\n' \"$*\"\n"
                   "  printf 'PATH=%s\\n' \"$PATH\"; printf 'NODE_PATH=%s\\n' \"$NODE_PATH\"\n"
                   "  printf 'KEY=%s\\n' \"$ANTHROPIC_API_KEY\"; } > '" +
                       report.string() +
                       "'\n"
                       "exec '" +
                       test::nodeExecutable + "' \"$@\"\n");
    auto bridge = startBridge();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return fs::exists(report); }, kDeadline));
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return test::linesOf(test::readFile(report)).size() == 5; }, kDeadline));
    const auto lines = test::linesOf(test::readFile(report));
    const fs::path folder = AgentBridge::bridgeDirectory();
    EXPECT_EQ(lines[0], "cwd=" + project.path().string());
    EXPECT_EQ(lines[1], "args=" + (folder / "agent-bridge.js").string());
    EXPECT_EQ(lines[2], "PATH=" + (folder / "node_modules" / ".bin").string() +
                            ":/usr/local/bin:/opt/homebrew/bin:" + std::getenv("PATH"));
    EXPECT_EQ(lines[3], "NODE_PATH=" + (folder / "node_modules").string());
    EXPECT_EQ(lines[4], "KEY=sk-ant-test-key");
}

TEST(AgentBridgeEnvironmentTest, PathsAreBuiltFromTheInheritedOnes) {
    const auto bridge =
        AgentBridge::launchEnvironment({{"HOME", "/home/u"}}, "/data/AgentBridge", "key");
    EXPECT_EQ(bridge.at("PATH"),
              "/data/AgentBridge/node_modules/.bin:/usr/local/bin:/opt/homebrew/bin:")
        << "no inherited PATH leaves the list ending in its separator";
    EXPECT_EQ(bridge.at("NODE_PATH"), "/data/AgentBridge/node_modules");
    EXPECT_EQ(bridge.at("ANTHROPIC_API_KEY"), "key");
    EXPECT_EQ(bridge.at("HOME"), "/home/u");

    const auto replaced = AgentBridge::launchEnvironment(
        {{"PATH", "/usr/bin:/bin"}, {"ANTHROPIC_API_KEY", "old"}, {"NODE_PATH", "/old"}}, "/b",
        "new");
    EXPECT_EQ(replaced.at("PATH"),
              "/b/node_modules/.bin:/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin");
    EXPECT_EQ(replaced.at("ANTHROPIC_API_KEY"), "new");
    EXPECT_EQ(replaced.at("NODE_PATH"), "/b/node_modules");

    const auto npm = AgentBridge::npmEnvironment({{"PATH", "/usr/bin:/bin"}}, "/usr/local/bin");
    EXPECT_EQ(npm.at("PATH"), "/usr/local/bin:/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin");
    const auto homebrew = AgentBridge::npmEnvironment({}, "/opt/homebrew/bin");
    EXPECT_THAT(homebrew.at("PATH"),
                StartsWith("/opt/homebrew/bin:/usr/local/bin:/opt/homebrew/bin:"));
}

TEST_F(AgentBridgeSetupTest, ALaunchFailureIsReportedAndEditsFailAtOnce) {
    // A node that exists but cannot be run.
    makeExecutable(tools / "bin" / "node", "not a program", 0644);
    auto bridge = startBridge();
    const auto messages = test::messagesOf(*bridge);
    ASSERT_THAT(messages.back(), StartsWith("Failed to start: "));
    const std::string description = messages.back().substr(std::string("Failed to start: ").size());
    EXPECT_FALSE(description.empty());
    EXPECT_EQ(bridge->lastError(), "Failed to start agent: " + description);

    bridge->edit("Make it blue");
    EXPECT_EQ(bridge->lastError(), "Agent not running");
    EXPECT_FALSE(bridge->isProcessing());
    EXPECT_EQ(bridge->statusMessage(), "Starting...");
    ASSERT_EQ(bridge->chatMessages().size(), 1u);
    EXPECT_EQ(bridge->chatMessages()[0].role, ChatMessage::MessageRole::user);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return test::messagesOf(*bridge).back() == "Request sent to agent"; }, kDeadline));
}

// Requests carry the folder as JSON text, which cannot hold bytes that are not UTF-8: such
// a project keeps its agent stopped and says why, instead of failing every request.
TEST_F(AgentBridgeSetupTest, AFolderNameThatIsNotUtf8KeepsTheAgentStoppedAndSaysWhy) {
    const std::string sentence =
        "This project's folder name is not valid UTF-8, so the agent cannot work in it. Rename "
        "the folder and open it again.";
    const fs::path folder = project / std::string("caf\xe9");
    fs::create_directories(folder);
    auto bridge = AgentBridge::create("sk-ant-test-key", options());
    bridge->start(folder.string());
    EXPECT_EQ(bridge->lastError(), sentence);

    bridge->clearLastError();  // the error overlay's dismiss
    bridge->edit("Make it blue");
    EXPECT_EQ(bridge->lastError(), sentence);
    EXPECT_FALSE(bridge->isProcessing());
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            return hasEntry(*bridge, "Error: " + sentence) && bridge->activityLog().size() >= 4;
        },
        kDeadline));
    EXPECT_FALSE(hasEntry(*bridge, "Setting up agent environment..."));
    EXPECT_FALSE(hasEntry(*bridge, "Agent started"));
    EXPECT_TRUE(npmCalls().empty());
}

TEST_F(AgentBridgeSetupTest, EditBeforeStartNeedsAProject) {
    auto idle = AgentBridge::create("");
    idle->edit("Make it blue");
    EXPECT_EQ(idle->lastError(), "No project loaded");
    EXPECT_FALSE(idle->isProcessing());
    EXPECT_TRUE(idle->chatMessages().empty());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return idle->activityLog().size() == 2; }, kDeadline));
    EXPECT_THAT(test::messagesOf(*idle),
                ElementsAre("Sending edit request...", "Error: No project loaded"));
}

TEST_F(AgentBridgeSetupTest, TheActivityLogKeepsCallOrderAndTheLatestHundred) {
    auto bridge = AgentBridge::create("");
    bridge->addActivity("before");
    std::thread([&] { bridge->addActivity("from another thread"); }).join();
    bridge->addActivity("after");
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return bridge->activityLog().size() == 3; }, kDeadline));
    EXPECT_THAT(test::messagesOf(*bridge), ElementsAre("before", "from another thread", "after"));

    for (int i = 1; i <= 100; ++i) bridge->addActivity("entry " + std::to_string(i));
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return test::messagesOf(*bridge).back() == "entry 100"; }, kDeadline));
    const auto messages = test::messagesOf(*bridge);
    EXPECT_EQ(messages.size(), AgentBridge::activityLimit);
    EXPECT_EQ(messages.front(), "entry 1");
}

TEST(AgentBridgeNodeTest, TheFirstExistingLocationWinsThenWhich) {
    test::TempDir folder;
    test::writeFile(folder / "b" / "node", "");
    test::writeFile(folder / "c" / "node", "");
    EXPECT_EQ(AgentBridge::findNodePath({(folder / "a" / "node").string(),
                                         (folder / "b" / "node").string(),
                                         (folder / "c" / "node").string()}),
              (folder / "b" / "node").string());
    // Nothing listed exists: `which node` answers (node is on PATH here).
    const std::string found = AgentBridge::findNodePath({(folder / "a" / "node").string()});
    EXPECT_THAT(found, testing::EndsWith("/node"));
    EXPECT_TRUE(fs::exists(found));
}

}  // namespace
