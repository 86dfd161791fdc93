// The canvas of an open project whose agent bridge runs (the stand-in bridge script under
// the real node, started by AppState as a project with an API key starts it): the
// processing badge while the agent works, and "Fix It", which hands the error on screen to
// that bridge. Screenshots go to the test artefacts.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "agent/agent_bridge.h"
#include "agent/checkpoint_manager.h"
#include "app/main_window.h"
#include "canvas/canvas_view.h"
#include "fixture_project.h"
#include "state/app_state.h"
#include "test_support.h"
#include "toolkit_test.h"

using namespace vantry;
using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;
using Screen = AppState::Screen;

namespace {

class CanvasAgentTest : public test::StyledToolkitTest {};

// What the badge shows at a moment: whether it is there, and its text.
using Badge = std::pair<bool, std::string>;

}  // namespace

TEST_F(CanvasAgentTest, TheBadgeFollowsTheAgentAndFixItHandsTheErrorToIt) {
    test::TempDir dir;
    test::TempDir tools;
    const fs::path project = dir / "site";
    test::writeStandInApp(project, test::freeLoopbackPort(), "export default 'app';\n");
    // The first request: a status without text, a status with text, then a failure; the
    // second (the fix) succeeds.
    const json replies = json::array({
        json::array({
            {{"line", {{"type", "status"}}}},
            {{"line", {{"type", "status"}, {"result", "Reading App.jsx"}}}},
            {{"line", {{"type", "error"}, {"error", "SyntaxError: Unexpected token (4:2)"}}}},
        }),
        json::array({{{"line", {{"type", "complete"}, {"success", true}}}}}),
    });
    test::writeFile(project / "replies.json", replies.dump());

    AppState::Options options;
    options.makeAgentBridge = [&](const std::string& apiKey) {
        return AgentBridge::create(apiKey, test::standInBridgeOptions(tools.path()));
    };
    AppState state(options);
    state.setApiKey("sk-ant-test-key");
    MainWindow window(state);
    window.present();
    state.loadProject(project.string());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 60s));
    auto* canvas = dynamic_cast<CanvasView*>(window.contentView().pageWidget());
    ASSERT_NE(canvas, nullptr);
    const auto bridge = state.agentBridge();
    ASSERT_TRUE(bridge);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            const auto& log = bridge->activityLog();
            return !log.empty() && log.back().ends_with("Agent started");
        },
        30s));
    EXPECT_FALSE(canvas->processingIndicator().get_visible()) << "no work, no badge";

    // Everything the badge shows, in order, as the bridge publishes it.
    std::vector<Badge> shown;
    auto record = [&] {
        const Badge now{canvas->processingIndicator().get_visible(),
                        canvas->processingIndicator().message()};
        if (shown.empty() || shown.back() != now) shown.push_back(now);
    };
    auto recording = bridge->signalChanged().connect(record);

    bridge->edit("Make the title red");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return !bridge->isProcessing() && canvas->errorOverlay().get_visible(); }, 30s));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), Badge(true, "Starting..."));
    EXPECT_NE(std::find(shown.begin(), shown.end(), Badge(true, "Working...")), shown.end())
        << "a status without text reads \"Working...\"";
    EXPECT_NE(std::find(shown.begin(), shown.end(), Badge(true, "Reading App.jsx")), shown.end());
    EXPECT_FALSE(shown.back().first) << "the badge goes when the agent stops";
    EXPECT_FALSE(canvas->processingIndicator().get_visible());

    // The agent's error is on screen; "Fix It" clears it and hands it to the agent, with no
    // checkpoint first.
    const std::string error = bridge->lastError().value_or("");
    ASSERT_FALSE(error.empty());
    EXPECT_EQ(canvas->errorOverlay().error(), error);
    test::paintedScreenshot("canvas_agent_error.png");
    const auto checkpoints = state.checkpointManager()->checkpoints().size();
    shown.clear();
    g_signal_emit_by_name(canvas->errorOverlay().fixButton().gobj(), "clicked");
    EXPECT_FALSE(canvas->errorOverlay().get_visible());
    EXPECT_FALSE(bridge->lastError());
    EXPECT_TRUE(canvas->processingIndicator().get_visible()) << "the fix is under way";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !bridge->isProcessing(); }, 30s));
    recording.disconnect();

    const auto requests = test::linesOf(test::readFile(project / "requests.jsonl"));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(json::parse(requests[1])["prompt"], "Fix this error: " + error);
    EXPECT_FALSE(json::parse(requests[1]).contains("filePath"));
    EXPECT_EQ(state.checkpointManager()->checkpoints().size(), checkpoints);
    EXPECT_NE(std::find(shown.begin(), shown.end(), Badge(true, "Starting...")), shown.end());
    EXPECT_FALSE(canvas->processingIndicator().get_visible());

    state.closeProject(false);
    window.destroy();
}
