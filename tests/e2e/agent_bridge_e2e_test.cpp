// End to end: AgentBridge sets up the real bridge script (npm ci of the real Claude Agent
// SDK from the registry) and sends an edit; a stand-in Messages API on a loopback port
// plays the model, and the agent's edit lands on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "agent/agent_bridge.h"
#include "agent/chat_message.h"
#include "fake_messages_api.h"
#include "platform/child_process.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;

namespace {

// Makes the bridge's agent reach the stand-in API, and starts the bridge in the project.
std::shared_ptr<AgentBridge> bridgeAgainst(test::FakeMessagesApi& api,
                                           const std::filesystem::path& project) {
    const int port = api.port();
    EXPECT_GT(port, 0);
    ::setenv("ANTHROPIC_BASE_URL", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    ::setenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1", 1);
    auto bridge = AgentBridge::create("sk-ant-e2e-test");
    bridge->start(project.string());
    // The first start installs the SDK with npm ci; the npm cache makes later runs quick.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !bridge->isSettingUp(); }, 600s));
    return bridge;
}

// Whether the edit in flight ended, and how.
struct Outcome {
    bool completed = false;
    bool succeeded = false;
};

void recordOutcome(AgentBridge& bridge, Outcome& outcome) {
    bridge.setOnEditComplete([&outcome](bool success) {
        outcome.completed = true;
        outcome.succeeded = success;
    });
}

}  // namespace

TEST(AgentBridgeEndToEnd, AnEditThroughTheRealSdkChangesTheFileAndCompletes) {
    test::TempDir project;
    const auto target = project / "src" / "Title.tsx";
    test::writeFile(target, "export const Title = () => <h1>Hello</h1>;\n");
    const std::string newContent =
        "export const Title = () => <h1 style={{color: 'blue'}}>Hello</h1>;\n";

    test::FakeMessagesApi api(target.string(), newContent, "Made the title blue.");
    auto bridge = bridgeAgainst(api, project.path());
    Outcome outcome;
    recordOutcome(*bridge, outcome);

    bridge->edit("Make the title blue");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return outcome.completed; }, 240s))
        << "last error: " << bridge->lastError().value_or("none");
    EXPECT_TRUE(outcome.succeeded) << bridge->lastError().value_or("");
    EXPECT_FALSE(bridge->isProcessing());
    EXPECT_EQ(test::readFile(target), newContent);
    bool resultShown = false;
    for (const auto& message : bridge->chatMessages()) {
        if (message.role == ChatMessage::MessageRole::assistant &&
            message.content == "Made the title blue.") {
            resultShown = true;
        }
    }
    EXPECT_TRUE(resultShown) << "the chat shows the agent's result";
    EXPECT_TRUE(bridge->currentSessionId().has_value());
    bridge->stop();
}

// A Messages API that takes the agent's first request and never answers it: with the wait
// for an answer bounded (short here), the agent's own retry runs and the chat's status says
// so, and the retry reaches the service, which answers now, so the edit completes instead
// of holding the chat for minutes.
TEST(AgentBridgeEndToEnd, ARequestThatIsNeverAnsweredIsRetriedWithinTheBound) {
    test::TempDir project;
    const auto target = project / "src" / "Title.tsx";
    test::writeFile(target, "export const Title = () => <h1>Hello</h1>;\n");
    const std::string newContent = "export const Title = () => <h1>Hi</h1>;\n";

    test::FakeMessagesApi api(target.string(), newContent, "Said hi.", {"--hang", "1"});
    ::setenv("VANTRY_AGENT_IDLE_TIMEOUT_MS", "3000", 1);
    auto bridge = bridgeAgainst(api, project.path());
    std::vector<std::string> statuses;
    auto recording = bridge->signalChanged().connect([&] {
        const auto status = bridge->statusMessage();
        if (status && (statuses.empty() || statuses.back() != *status)) statuses.push_back(*status);
    });
    Outcome outcome;
    recordOutcome(*bridge, outcome);

    bridge->edit("Say hi");
    const auto retrying = [&] {
        return std::any_of(statuses.begin(), statuses.end(), [](const std::string& status) {
            return status.find("retrying (attempt 1 of 10)...") != std::string::npos;
        });
    };
    // Unbounded, the first answer would be waited for ten minutes.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return retrying() || outcome.completed; }, 120s));
    EXPECT_TRUE(retrying()) << "statuses: " << testing::PrintToString(statuses);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return outcome.completed; }, 120s))
        << "last error: " << bridge->lastError().value_or("none");
    EXPECT_TRUE(outcome.succeeded) << bridge->lastError().value_or("");
    EXPECT_EQ(test::readFile(target), newContent);
    recording.disconnect();
    bridge->stop();
    ::unsetenv("VANTRY_AGENT_IDLE_TIMEOUT_MS");
}
