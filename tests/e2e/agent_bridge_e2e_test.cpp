// End to end: AgentBridge sets up the real bridge script (npm ci of the real Claude Agent
// SDK from the registry) and sends an edit; a stand-in Messages API on a loopback port
// plays the model, and the agent's edit lands on disk.
#include <gtest/gtest.h>

#include <cstdlib>

#include "agent/agent_bridge.h"
#include "agent/chat_message.h"
#include "fake_messages_api.h"
#include "platform/child_process.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;

TEST(AgentBridgeEndToEnd, AnEditThroughTheRealSdkChangesTheFileAndCompletes) {
    test::TempDir project;
    const auto target = project / "src" / "Title.tsx";
    test::writeFile(target, "export const Title = () => <h1>Hello</h1>;\n");
    const std::string newContent =
        "export const Title = () => <h1 style={{color: 'blue'}}>Hello</h1>;\n";

    test::FakeMessagesApi api(target.string(), newContent, "Made the title blue.");
    const int port = api.port();
    ASSERT_GT(port, 0);
    ::setenv("ANTHROPIC_BASE_URL", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    ::setenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1", 1);

    auto bridge = AgentBridge::create("sk-ant-e2e-test");
    bool completed = false;
    bool succeeded = false;
    bridge->setOnEditComplete([&](bool success) {
        completed = true;
        succeeded = success;
    });
    bridge->start(project.path().string());
    // The first start installs the SDK with npm ci; the npm cache makes later runs quick.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !bridge->isSettingUp(); }, 600s));

    bridge->edit("Make the title blue");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return completed; }, 240s))
        << "last error: " << bridge->lastError().value_or("none");
    EXPECT_TRUE(succeeded) << bridge->lastError().value_or("");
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
