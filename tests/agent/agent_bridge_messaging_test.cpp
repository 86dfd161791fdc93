#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent_bridge.h"
#include "bridge_activity.h"
#include "build_settings.h"
#include "platform/app_notifications.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;
using json = nlohmann::json;
using Role = ChatMessage::MessageRole;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

namespace fs = std::filesystem;

namespace {

constexpr auto kDeadline = 30s;

// A chat entry as role and text, for comparing whole conversations.
std::vector<std::pair<Role, std::string>> conversation(const AgentBridge& bridge) {
    std::vector<std::pair<Role, std::string>> entries;
    for (const auto& message : bridge.chatMessages())
        entries.emplace_back(message.role, message.content);
    return entries;
}

json line(json message) { return {{"line", std::move(message)}}; }

// The fixture bridge script run by the real node: it records each request it parsed in the
// project's requests.jsonl and plays the project's replies.json (see the script).
class AgentBridgeMessagingTest : public testing::Test {
  protected:
    void SetUp() override {
        test::runMainLoopFor(1ms);  // this thread is the main thread
        test::writeFile(tools / "npm", "#!/bin/sh\nmkdir -p node_modules\n");
        ::chmod((tools / "npm").c_str(), 0755);
        for (auto* notification :
             {&AppNotification::filesChanged, &AppNotification::refreshPreview}) {
            connections.push_back(notification->observe(
                [this, name = notification->name()] { events.push_back(name); }));
        }
    }

    void TearDown() override {
        for (auto& connection : connections) connection.disconnect();
    }

    // Starts the fixture bridge with these replies, one list of steps per request.
    std::shared_ptr<AgentBridge> startBridge(const json& replies) {
        test::writeFile(project / "replies.json", replies.dump());
        AgentBridge::Options options;
        options.nodeLocations = {test::nodeExecutable};
        options.npmPath = (tools / "npm").string();
        options.resourcesDirectory = fs::path(VANTRY_TEST_FIXTURES) / "agent" / "bridge";
        auto bridge = AgentBridge::create("sk-ant-test-key", options);
        bridge->setOnEditComplete([this](bool success) {
            events.push_back(success ? "complete(true)" : "complete(false)");
        });
        // Every distinct status text in the order it was published.
        bridge->signalChanged().connect([this, raw = bridge.get()] {
            const auto status = raw->statusMessage().value_or("<absent>");
            if (statuses.empty() || statuses.back() != status) statuses.push_back(status);
        });
        bridge->start(project.path().string());
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] {
                const auto messages = test::messagesOf(*bridge);
                return !messages.empty() && messages.back() == "Agent started";
            },
            kDeadline))
            << testing::PrintToString(test::messagesOf(*bridge));
        statuses.clear();
        return bridge;
    }

    bool waitForEvent(const std::string& event) {
        return test::runMainLoopUntil(
            [&] { return std::find(events.begin(), events.end(), event) != events.end(); },
            kDeadline);
    }

    std::vector<json> requests() const {
        std::vector<json> parsed;
        const fs::path file = project / "requests.jsonl";
        if (!fs::exists(file)) return parsed;
        for (const auto& text : test::linesOf(test::readFile(file)))
            parsed.push_back(json::parse(text));
        return parsed;
    }

    static std::set<std::string> membersOf(const json& object) {
        std::set<std::string> members;
        for (const auto& [key, value] : object.items()) members.insert(key);
        return members;
    }

    test::TempDir tools;
    test::TempDir project;
    std::vector<std::string> events;
    std::vector<std::string> statuses;
    std::vector<sigc::connection> connections;
};

TEST_F(AgentBridgeMessagingTest, ASuccessfulEditFillsTheChatAndReloadsThePreview) {
    auto bridge = startBridge(json::array({json::array({
        line({{"type", "status"}, {"result", "Reading files"}}),
        line({{"type", "assistant"}, {"content", "Updated the header"}}),
        line({{"type", "complete"}, {"success", true}, {"result", "Done"}}),
    })}));

    bridge->edit("Make the header blue");
    EXPECT_TRUE(bridge->isProcessing());
    ASSERT_TRUE(waitForEvent(AppNotification::refreshPreview.name()));

    EXPECT_THAT(statuses, ElementsAre("Starting...", "Reading files", "<absent>"));
    EXPECT_THAT(conversation(*bridge),
                ElementsAre(std::pair(Role::user, std::string("Make the header blue")),
                            std::pair(Role::assistant, std::string("Updated the header")),
                            std::pair(Role::assistant, std::string("Done"))));
    for (const auto& message : bridge->chatMessages()) EXPECT_FALSE(message.toolName);
    EXPECT_NE(bridge->chatMessages()[0].id, bridge->chatMessages()[1].id);
    EXPECT_FALSE(bridge->isProcessing());
    EXPECT_FALSE(bridge->lastError());
    // The completion callback runs with the message; the notifications come later, the
    // file list's first.
    EXPECT_THAT(events, ElementsAre("complete(true)", AppNotification::filesChanged.name(),
                                    AppNotification::refreshPreview.name()));
    const auto messages = test::messagesOf(*bridge);
    EXPECT_THAT(messages, Contains("Prompt: Make the header blue..."));
    EXPECT_THAT(messages, Contains("Status: Reading files"));
    EXPECT_THAT(messages, Contains("Complete: success"));

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(membersOf(sent[0]), (std::set<std::string>{"type", "projectPath", "prompt"}));
    EXPECT_EQ(sent[0]["type"], "edit");
    EXPECT_EQ(sent[0]["projectPath"], project.path().string());
}

TEST_F(AgentBridgeMessagingTest, UnsuccessfulOrEmptyCompletionsAddNothingExtra) {
    auto bridge = startBridge(json::array({
        json::array({line({{"type", "complete"}, {"result", "Could not do it"}})}),
        json::array({line({{"type", "complete"}, {"success", false}, {"result", ""}})}),
        json::array({line({{"type", "complete"}, {"success", true}, {"result", ""}})}),
    }));

    bridge->edit("first");
    ASSERT_TRUE(waitForEvent("complete(false)"));
    bridge->edit("second");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return events.size() == 2; }, kDeadline));
    bridge->edit("third");
    // Notifications of the first two would have come before the third edit's last one.
    ASSERT_TRUE(waitForEvent(AppNotification::refreshPreview.name()));

    EXPECT_THAT(events, ElementsAre("complete(false)", "complete(false)", "complete(true)",
                                    AppNotification::filesChanged.name(),
                                    AppNotification::refreshPreview.name()));
    EXPECT_THAT(conversation(*bridge),
                ElementsAre(std::pair(Role::user, std::string("first")),
                            std::pair(Role::assistant, std::string("Could not do it")),
                            std::pair(Role::user, std::string("second")),
                            std::pair(Role::user, std::string("third"))));
    const auto messages = test::messagesOf(*bridge);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Complete: failed"), 2);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Complete: success"), 1);
}

TEST_F(AgentBridgeMessagingTest, EachMessageTypeHasItsEffectAndBadLinesAreSkipped) {
    auto bridge = startBridge(json::array({json::array({
        line({{"type", "status"}, {"result", "Thinking"}}),
        line({{"type", "status"}}),
        json{{"raw", "this is not json\n"}},
        line({{"type", "ping"}}),
        line({{"type", "message"}, {"data", json::parse(R"([1,2.5,"x",{"b":true},null])")}}),
        line({{"type", "assistant"}, {"toolName", "Read"}}),
        line({{"type", "assistant"}, {"content", "Reading App.tsx"}, {"toolName", "Read"}}),
        json{{"raw", "{\"type\":\"complete\",\"success\":\"yes\"}\n"}},
        line({{"type", "error"}, {"error", "Error: 401 Unauthorized"}}),
    })}));

    bridge->edit("Fix this error: boom");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !bridge->isProcessing(); }, kDeadline));
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return test::messagesOf(*bridge).back() == "Error: Error: 401 Unauthorized"; },
        kDeadline));

    const std::string apiKeySentence =
        "There's a problem with your API key. Please check that it's correct in Settings.";
    EXPECT_THAT(statuses, ElementsAre("Starting...", "Thinking", "<absent>"));
    EXPECT_EQ(bridge->lastError(), apiKeySentence);
    EXPECT_FALSE(bridge->statusMessage());
    ASSERT_EQ(bridge->chatMessages().size(), 3u);
    EXPECT_EQ(bridge->chatMessages()[1].role, Role::assistant);
    EXPECT_EQ(bridge->chatMessages()[1].toolName, "Read");
    EXPECT_EQ(bridge->chatMessages()[2].role, Role::system);
    EXPECT_EQ(bridge->chatMessages()[2].content, apiKeySentence);
    EXPECT_THAT(events, testing::IsEmpty()) << "an error is no completion";

    const auto messages = test::messagesOf(*bridge);
    const auto after = std::find(messages.begin(), messages.end(), "Request sent to agent");
    EXPECT_THAT(std::vector<std::string>(after + 1, messages.end()),
                ElementsAre("Status: Thinking", "Unknown message type: ping", "Message received",
                            "Error: Error: 401 Unauthorized"));
}

TEST_F(AgentBridgeMessagingTest, TheSessionIdIsCarriedIntoTheNextRequest) {
    const std::string prompt =
        "Line one\nline \"two\" with \\ and caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC "
        "\xF0\x9F\x8E\x89\r\nend";
    auto bridge = startBridge(json::array({
        json::array({line({{"type", "status"}, {"result", "Working"}, {"sessionId", "session-1"}}),
                     line({{"type", "complete"}, {"success", false}})}),
        json::array({line({{"type", "complete"}, {"success", false}, {"sessionId", "session-2"}})}),
    }));

    bridge->edit(prompt);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return events.size() == 1; }, kDeadline));
    EXPECT_EQ(bridge->currentSessionId(), "session-1");
    bridge->edit("second", "src/App.tsx");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return events.size() == 2; }, kDeadline));
    bridge->edit("third");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return requests().size() == 3; }, kDeadline));

    const auto sent = requests();
    EXPECT_EQ(membersOf(sent[0]), (std::set<std::string>{"type", "projectPath", "prompt"}));
    EXPECT_EQ(sent[0]["prompt"], prompt) << "node reads back the very text";
    EXPECT_EQ(membersOf(sent[1]),
              (std::set<std::string>{"type", "projectPath", "prompt", "filePath", "sessionId"}));
    EXPECT_EQ(sent[1]["sessionId"], "session-1");
    EXPECT_EQ(sent[1]["filePath"], "src/App.tsx");
    EXPECT_EQ(sent[2]["sessionId"], "session-2");
}

TEST_F(AgentBridgeMessagingTest, MessagesSplitAcrossReadsAreHandledOnceWhole) {
    const std::string third = "third caf\xC3\xA9 \xE2\x9C\x93";
    // One write holds two messages and the first bytes of a third, cut inside its "é".
    const std::string text = json{{"type", "assistant"}, {"content", "first"}}.dump() + "\n" +
                             json{{"type", "assistant"}, {"content", "second"}}.dump() + "\n" +
                             json{{"type", "assistant"}, {"content", third}}.dump() + "\n";
    auto bridge = startBridge(json::array({json::array({
        json{{"split", text}},
        json{{"raw", "\n\n"}},
        line({{"type", "complete"}, {"success", false}}),
    })}));

    bridge->edit("go");
    ASSERT_TRUE(waitForEvent("complete(false)"));
    EXPECT_THAT(conversation(*bridge),
                ElementsAre(std::pair(Role::user, std::string("go")),
                            std::pair(Role::assistant, std::string("first")),
                            std::pair(Role::assistant, std::string("second")),
                            std::pair(Role::assistant, third)));
}

TEST_F(AgentBridgeMessagingTest, ALastLineWithoutLineFeedIsReadWhenTheOutputEnds) {
    auto bridge = startBridge(json::array({json::array({
        json{{"raw", R"({"type":"complete","success":false,"result":"Last words"})"}},
        json{{"exit", 0}},
    })}));

    bridge->edit("go");
    ASSERT_TRUE(waitForEvent("complete(false)"));
    EXPECT_EQ(conversation(*bridge).back(), std::pair(Role::assistant, std::string("Last words")));
    EXPECT_FALSE(bridge->lastError()) << "the edit had ended before the bridge did";
}

TEST_F(AgentBridgeMessagingTest, ABridgeThatExitsMidEditEndsTheEditWithAnError) {
    auto bridge = startBridge(json::array({json::array({
        line({{"type", "status"}, {"result", "Reading files"}}),
        json{{"stderr", "  fatal: something broke \n"}},
        json{{"exit", 3}},
    })}));

    bridge->edit("Make it blue");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !bridge->isProcessing(); }, kDeadline));
    const std::string sentence = "Something went wrong: Agent bridge exited (exit status 3)";
    EXPECT_EQ(bridge->lastError(), sentence);
    EXPECT_FALSE(bridge->statusMessage());
    EXPECT_EQ(conversation(*bridge).back(), std::pair(Role::system, sentence));
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            const auto messages = test::messagesOf(*bridge);
            return std::find(messages.begin(), messages.end(),
                             "Error: Agent bridge exited (exit status 3)") != messages.end();
        },
        kDeadline));
    EXPECT_THAT(test::messagesOf(*bridge), Contains("fatal: something broke"));

    // Writing to the bridge that has gone is an error at once, never a wait or a crash.
    bridge->edit("Try again");
    EXPECT_FALSE(bridge->isProcessing());
    EXPECT_EQ(bridge->lastError(), sentence);
    EXPECT_EQ(conversation(*bridge).back(), std::pair(Role::system, sentence));
    EXPECT_THAT(events, Not(Contains("complete(true)")));
}

TEST_F(AgentBridgeMessagingTest, AStoppedBridgeTakesNoMoreRequests) {
    auto bridge = startBridge(json::array());
    bridge->stop();
    bridge->edit("Make it blue");
    EXPECT_EQ(bridge->lastError(), "Agent not running");
    EXPECT_FALSE(bridge->isProcessing());
}

struct FriendlyCase {
    std::string raw;
    std::string sentence;
};

TEST(AgentBridgeFriendlyErrorTest, TheFirstMatchingRowWins) {
    const std::string apiKey =
        "There's a problem with your API key. Please check that it's correct in Settings.";
    const std::string rateLimit =
        "You've made too many requests. Please wait a moment and try again.";
    const std::string credits =
        std::string("Your Anthropic account needs more credits. Please add credits at ") +
        build::apiKeyConsoleHost;
    const std::string connection =
        "Couldn't connect to the AI service. Please check your internet connection.";
    const std::string busy = "The AI service is busy right now. Please try again in a few seconds.";
    const std::string file = "Couldn't find the file to edit. The project might have changed.";
    const std::vector<FriendlyCase> cases = {
        {"Error: 401 Unauthorized", apiKey},
        {"Invalid API Key provided", apiKey},
        {"Request failed: connection reset", connection},
        {"429 Too Many Requests: connection throttled", rateLimit},  // row 2 before row 4
        {"authentication failed: connection reset", apiKey},         // row 1 wins
        {"Rate limit exceeded", rateLimit},
        {"Your balance was credited too late", credits},  // inside a longer word
        {"Billing problem", credits},
        {"Payment Required (402)", credits},
        {"prompt is 4010 tokens", apiKey},  // inside a longer number
        {"ETIMEDOUT: timeout", connection},
        {"connect ECONNREFUSED 127.0.0.1:443", connection},
        {"ENOENT: no such file", file},
        {"Model is Overloaded", busy},
        {"503 Service Unavailable", busy},
        {"boom", "Something went wrong: boom"},
        {"", "Something went wrong: "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgentBridge::friendlyErrorMessage(c.raw), c.sentence) << c.raw;
}

}  // namespace
