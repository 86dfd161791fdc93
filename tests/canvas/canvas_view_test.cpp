// The canvas end to end, in-process in a real window under Xvfb with the real services: a
// React 18 + Vite 5 project is opened through AppState, shown in the preview, inspected with
// the real pointer (xdotool), broken by a syntax error that the dev server reports, and put
// back with "Revert Change". Screenshots go to $VANTRY_TEST_ARTIFACTS for a person to see.
#include "canvas/canvas_view.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "agent/checkpoint_manager.h"
#include "app/main_window.h"
#include "canvas/preview_web_view.h"
#include "fixture_project.h"
#include "platform/child_process.h"
#include "platform/process_group_registry.h"
#include "preview/canvas_state.h"
#include "preview_probe.h"
#include "project/dev_server.h"
#include "state/app_state.h"
#include "test_support.h"
#include "toolkit_test.h"

using namespace vantry;
using namespace std::chrono_literals;
using nlohmann::json;
using Screen = AppState::Screen;

namespace {

// What the dev server's error filter drops as request noise. Neither the project's path nor
// its port may contain one, or the build error below would never be reported.
constexpr std::array<const char*, 12> noiseTerms = {
    "401",       "403",   "404",     "500", "unauthorized", "forbidden",
    "not found", "fetch", "graphql", "api", "load failed",  "network error"};

bool holdsNoise(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(noiseTerms.begin(), noiseTerms.end(),
                       [&](const char* term) { return text.find(term) != std::string::npos; });
}

std::unique_ptr<test::TempDir> quietTempDir() {
    for (;;) {
        auto dir = std::make_unique<test::TempDir>();
        if (!holdsNoise(dir->path().string())) return dir;
    }
}

int quietPort() {
    for (;;) {
        const int port = test::freeLoopbackPort();
        if (!holdsNoise(std::to_string(port))) return port;
    }
}

class CanvasViewE2ETest : public test::StyledToolkitTest {};

}  // namespace

TEST_F(CanvasViewE2ETest, AViteProjectIsShownInspectedBrokenAndReverted) {
    const auto temp = quietTempDir();
    const auto project = temp->path() / "site";
    const int port = quietPort();
    test::copyFixtureWithPinnedPort("vite-react", project, port);
    const auto appFile = project / "src" / "App.jsx";
    const std::string original = test::readFile(appFile);

    AppState state;
    MainWindow window(state);
    window.present();
    state.loadProject(project.string());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 240s))
        << "load error: " << state.loadError().value_or("none");
    auto* canvas = dynamic_cast<CanvasView*>(window.contentView().pageWidget());
    ASSERT_NE(canvas, nullptr) << "the canvas screen shows the canvas view";
    auto& preview = canvas->previewWebView();
    auto& canvasState = canvas->canvasState();

    // The preview shows the running app, and the toolbar its address.
    const std::string address = "http://localhost:" + std::to_string(port) + "/";
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return test::previewHeadingIs(preview, "Fixture App"); }, 60s))
        << "the preview never showed the app";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return canvasState.currentURL() == address; }));
    EXPECT_EQ(canvas->toolbar().urlBar().editedURL(), "localhost:" + std::to_string(port) + "/");
    EXPECT_FALSE(canvas->statusBar().get_visible()) << "a ready server without error: no bar";
    EXPECT_FALSE(canvas->errorOverlay().get_visible());
    EXPECT_FALSE(canvas->toolbar().backButton().get_sensitive());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageHasPainted(preview); }));
    test::paintedScreenshot("canvas-loaded.png");

    // Inspect mode: the pointer over the heading shows its highlight and source hint.
    g_signal_emit_by_name(canvas->toolbar().inspectButton().gobj(), "clicked");
    ASSERT_TRUE(canvasState.inspectMode());
    EXPECT_TRUE(canvas->toolbar().urlBar().inspectBadge().get_visible());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageIsInspecting(preview); }));
    const auto heading = test::elementRect(preview, "h1");
    ASSERT_TRUE(heading);
    test::pointAt(*canvas, *heading);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            return canvasState.hoveredElement() && canvasState.hoveredElement()->tagName == "h1";
        },
        30s))
        << "no hover report for the heading";
    const ElementInfo hovered = *canvasState.hoveredElement();
    EXPECT_EQ(hovered.componentName, "App");
    ASSERT_TRUE(hovered.source);
    EXPECT_EQ(hovered.source->file, appFile.string());
    EXPECT_EQ(hovered.source->line, 4);
    EXPECT_TRUE(canvas->elementOverlay().get_visible());
    EXPECT_TRUE(canvas->sourceHint().get_visible());
    EXPECT_EQ(canvas->sourceHint().get_text(), "App.jsx:4");
    test::paintedScreenshot("canvas-inspect.png");

    // A click on the button selects it: component, file and line reach the canvas.
    const auto button = test::elementRect(preview, "#main-button");
    ASSERT_TRUE(button);
    test::pointAt(*canvas, *button);
    test::clickInPreview(*canvas);
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return canvas->selectedElementContext().has_value(); }, 30s))
        << "no click report for the button";
    // A copy: the chat panel takes the element over and clears it shortly after.
    const ElementInfo selected = *canvas->selectedElementContext();
    EXPECT_EQ(selected.tagName, "button");
    EXPECT_EQ(selected.elementId, "main-button");
    EXPECT_EQ(selected.componentName, "App");
    ASSERT_TRUE(selected.source);
    EXPECT_EQ(selected.source->file, appFile.string());
    EXPECT_EQ(selected.source->line, 5);
    EXPECT_EQ(selected.source->column, 7);
    EXPECT_FALSE(canvasState.inspectMode()) << "a click ends inspect mode";
    EXPECT_FALSE(canvas->elementOverlay().get_visible());
    EXPECT_TRUE(canvas->showChatPanel()) << "the selection opens the chat column";
    test::paintedScreenshot("canvas-selected.png");

    // A build error: checkpoint, break the file, and the server's report shows the overlay.
    auto checkpoints = state.checkpointManager();
    ASSERT_TRUE(checkpoints);
    bool captured = false;
    checkpoints->captureCheckpoint("Before: break the heading", [&] { captured = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return captured; }));
    std::string broken = original;
    const std::string closing = "Fixture App</h1>";
    ASSERT_NE(broken.find(closing), std::string::npos);
    broken.replace(broken.find(closing), closing.size(), "Fixture App</h1");
    test::writeFile(appFile, broken);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return canvas->errorOverlay().get_visible(); }, 30s))
        << "the dev server reported no build error";
    ASSERT_TRUE(state.devServer()->lastError());
    EXPECT_EQ(canvas->errorOverlay().error(), *state.devServer()->lastError());
    const std::string summary = canvas->errorOverlay().summaryLabel().get_text();
    EXPECT_NE(summary.find("Unexpected token"), std::string::npos) << summary;
    EXPECT_TRUE(canvas->statusBar().get_visible()) << "a server error shows the status bar too";
    EXPECT_EQ(canvas->statusBar().statusLabel().get_text(), "Server Error");
    test::paintedScreenshot("canvas-build-error.png");

    // "Revert Change" puts the file back; the overlay stays until its text is cleared.
    g_signal_emit_by_name(canvas->errorOverlay().revertButton().gobj(), "clicked");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return test::readFile(appFile) == original; }));
    EXPECT_TRUE(canvas->errorOverlay().get_visible());

    // "Fix It" without an agent bridge (no API key here) clears the error and takes no
    // checkpoint.
    ASSERT_FALSE(state.agentBridge());
    const auto checkpointCount = checkpoints->checkpoints().size();
    g_signal_emit_by_name(canvas->errorOverlay().fixButton().gobj(), "clicked");
    EXPECT_FALSE(canvas->errorOverlay().get_visible());
    EXPECT_FALSE(state.devServer()->lastError());
    EXPECT_EQ(checkpoints->checkpoints().size(), checkpointCount);
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return test::previewHeadingIs(preview, "Fixture App"); }, 30s))
        << "the repaired app came back in the preview";

    state.closeProject(false);
    EXPECT_TRUE(test::runMainLoopUntil(
        [] { return ProcessGroupRegistry::shared().liveGroups().empty(); }, 20s))
        << "no process the project started outlives it";
    window.destroy();
}
