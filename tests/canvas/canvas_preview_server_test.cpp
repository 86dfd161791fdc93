// The canvas's preview shows only the development server Vantry started. With another
// program listening on the project's port (a real listener, here in the test itself), the
// server is not launched and the preview loads nothing, whatever asks it to; once the port
// is free and the restarted server is ready, the preview loads the project's address.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <memory>

#include "app/main_window.h"
#include "canvas/canvas_view.h"
#include "canvas/preview_web_view.h"
#include "canvas/server_status_bar.h"
#include "fixture_project.h"
#include "loopback_server.h"
#include "platform/app_notifications.h"
#include "preview/canvas_state.h"
#include "project/dev_server.h"
#include "state/app_state.h"
#include "test_support.h"
#include "toolkit_test.h"

using namespace vantry;
using namespace std::chrono_literals;
using Screen = AppState::Screen;

namespace {

class CanvasPreviewServerTest : public test::StyledToolkitTest {};

}  // namespace

TEST_F(CanvasPreviewServerTest, ThePreviewNeverLoadsWhileAnotherProgramHoldsThePort) {
    test::TempDir dir;
    const auto project = dir / "site";
    auto other = std::make_unique<test::LoopbackServer>();
    other->serve("/", {.body = "<!doctype html><h1>another program</h1>"});
    const int port = other->port();
    test::writeStandInApp(project, port, "export default 'app';\n");

    AppState state;
    MainWindow window(state);
    window.present();
    state.loadProject(project.string());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 60s))
        << "load error: " << state.loadError().value_or("none");
    auto* canvas = dynamic_cast<CanvasView*>(window.contentView().pageWidget());
    ASSERT_NE(canvas, nullptr);
    auto& preview = canvas->previewWebView();
    const auto server = state.devServer();
    ASSERT_TRUE(server);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return server->portConflict(); }, 30s));
    EXPECT_FALSE(server->isRunning()) << "nothing was launched on a taken port";
    EXPECT_TRUE(canvas->statusBar().get_visible());
    EXPECT_TRUE(canvas->errorOverlay().get_visible());

    // Everything that would load the page: the menu's refresh, the toolbar's, a typed
    // address. A load asked of WebKit would show in the address at once.
    const auto nothingLoaded = [&] {
        const auto now = preview.navigationState();
        return preview.isPaused() && preview.placeholder().get_visible() && now.url.empty() &&
               !now.isLoading;
    };
    EXPECT_TRUE(nothingLoaded());
    AppNotification::refreshPreview.post();
    g_signal_emit_by_name(canvas->toolbar().refreshButton().gobj(), "clicked");
    canvas->canvasState().navigate("localhost:" + std::to_string(port) + "/typed");
    EXPECT_TRUE(nothingLoaded());
    test::paintedScreenshot("canvas_port_conflict.png");
    EXPECT_EQ(other->requests().size(), 0u);

    // The other program goes; the restarted server takes the port, and once it is ready
    // the preview asks for the project's address (the last one asked for while it waited).
    other.reset();
    g_signal_emit_by_name(canvas->statusBar().restartButton().gobj(), "clicked");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return server->isReady(); }, 30s))
        << server->lastError().value_or("no error");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !preview.isPaused(); }));
    EXPECT_FALSE(preview.placeholder().get_visible());
    EXPECT_EQ(preview.navigationState().url, "http://localhost:" + std::to_string(port) + "/typed");

    state.closeProject(false);
    window.destroy();
}
