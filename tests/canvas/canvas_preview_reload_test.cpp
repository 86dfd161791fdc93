// The preview's reloads run the project's files as they are on disk. The project here is
// served as Vite serves a React Router app: its page names the route module in a
// <link rel="modulepreload"> and imports it at that same fixed address, answered with an
// ETag and "Cache-Control: no-cache". A plain WebKit reload takes such a preloaded module
// from its memory cache without asking the server, and so runs the code from before the
// change.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "canvas/canvas_toolbar.h"
#include "canvas/canvas_view.h"
#include "canvas/preview_web_view.h"
#include "platform/app_notifications.h"
#include "state/app_state.h"
#include "test_support.h"
#include "toolkit_test.h"

using namespace vantry;
using namespace std::chrono_literals;
using Screen = AppState::Screen;

namespace {

constexpr auto kDeadline = 60s;

std::string routeModule(const std::string& version) {
    return "export default function Home() { return '" + version +
           "'; }\n"
           "document.body.dataset.route = Home();\n";
}

// A Vite-shaped project whose dev script runs the module-preloading fixture server.
void writeProject(const std::filesystem::path& folder, int port) {
    const std::string server =
        std::string(VANTRY_TEST_FIXTURES) + "/servers/module_preload_server.js";
    nlohmann::json package = {
        {"name", "router-app"},
        {"scripts",
         {{"dev", test::nodeExecutable + " " + server + " --port " + std::to_string(port)}}},
        {"devDependencies", {{"vite", "6.0.0"}}}};
    test::writeFile(folder / "package.json", package.dump(2));
    std::filesystem::create_directories(folder / "node_modules" / "vite");
    test::writeFile(folder / "index.html",
                    "<!doctype html><html><head>"
                    "<link rel=\"modulepreload\" href=\"/app/routes/home.js\">"
                    "</head><body>"
                    "<script type=\"module\">import \"/app/routes/home.js\";</script>"
                    "</body></html>\n");
    test::writeFile(folder / "app/routes/home.js", routeModule("first"));
}

// The version the page's route module ran with; "" while none ran (or the page reloads).
std::string shownVersion(PreviewWebView& preview) {
    // Shared with the script's answer, which may come after this gave up waiting for it.
    auto shown = std::make_shared<std::optional<std::string>>();
    preview.runScript("document.body ? (document.body.dataset.route || '') : ''",
                      [shown](const PreviewWebView::ScriptResult& result) {
                          *shown = result.json.value_or("\"\"");
                      });
    if (!test::runMainLoopUntil([&] { return shown->has_value(); }, 5s)) return "";
    return nlohmann::json::parse(**shown).get<std::string>();
}

class CanvasPreviewReloadTest : public test::StyledToolkitTest {};

}  // namespace

TEST_F(CanvasPreviewReloadTest, ReloadsAfterAChangeOnDiskRunThePreloadedRouteModuleAnew) {
    test::TempDir dir;
    const auto project = dir / "router-app";
    writeProject(project, test::freeLoopbackPort());

    AppState state;
    MainWindow window(state);
    window.present();
    state.loadProject(project.string());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, kDeadline))
        << "load error: " << state.loadError().value_or("none");
    auto* canvas = dynamic_cast<CanvasView*>(window.contentView().pageWidget());
    ASSERT_NE(canvas, nullptr);
    auto& preview = canvas->previewWebView();
    std::string shown;
    const auto shows = [&](const std::string& version) {
        return test::runMainLoopUntil(
            [&] {
                shown = shownVersion(preview);
                return shown == version;
            },
            kDeadline);
    };
    ASSERT_TRUE(shows("first")) << "shown: " << shown;

    // The reload that follows an agent's edit, an Undo or a Redo.
    test::writeFile(project / "app/routes/home.js", routeModule("second"));
    postAppNotification(AppNotification::refreshPreview);
    EXPECT_TRUE(shows("second")) << "the post-edit reload ran: " << shown;

    // The toolbar's Refresh.
    test::writeFile(project / "app/routes/home.js", routeModule("third"));
    g_signal_emit_by_name(canvas->toolbar().refreshButton().gobj(), "clicked");
    EXPECT_TRUE(shows("third")) << "Refresh ran: " << shown;

    state.closeProject(false);
    window.destroy();
}
