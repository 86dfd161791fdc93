// The canvas shows the git control first in its toolbar's trailing group exactly while the
// open project has a git manager: a committed project started through AppState (with a
// stand-in development server) shows it, and closing the project takes it away.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "canvas/canvas_view.h"
#include "git_repo.h"
#include "git_ui/git_status_compact.h"
#include "state/app_state.h"
#include "test_support.h"
#include "tracking/session_state.h"
#include "widgets/palette.h"

using namespace vantry;
using namespace std::chrono_literals;

namespace {

void writeCommittedApp(const std::filesystem::path& root, int port) {
    const std::string server = std::string(VANTRY_TEST_FIXTURES) + "/servers/dev_server.js";
    test::writeFile(root / "package.json",
                    R"({"name": "tracked", "scripts": {"dev": "node )" + server +
                        " --listen --port " + std::to_string(port) +
                        R"( --say ready"}, "devDependencies": {"vite": "5.4.11"}})");
    std::filesystem::create_directories(root / "node_modules" / "vite");
    // The ignore rule keeps node_modules out of the commit made below.
    test::writeFile(root / ".gitignore", "node_modules/\n");
    test::writeFile(root / "src" / "App.tsx", "export const App = () => null;\n");
    test::gitInit(root);
    test::gitCommitAll(root, "Initial commit");
}

}  // namespace

TEST(GitStatusInCanvas, TheControlFollowsTheProjectsGitManager) {
    // No Gtk::Application is created here, so GTK and then gtkmm's type wrappers are started by
    // hand, before the default display is asked for.
    gtk_init();
    Gtk::init_gtkmm_internals();
    Palette::installCanvasStyles(Gdk::Display::get_default());
    test::TempDir root;
    writeCommittedApp(root.path(), test::freeLoopbackPort());

    AppState state;
    state.loadProject(root.path().string());
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return state.currentScreen() == AppState::Screen::canvas; }, 60s));
    ASSERT_TRUE(state.gitManager());

    {
        CanvasView canvas(state);
        Gtk::Window window;
        window.set_default_size(1000, 600);
        window.set_child(canvas);
        window.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return canvas.get_mapped(); }));
        ASSERT_NE(canvas.gitStatus(), nullptr);
        EXPECT_EQ(canvas.gitStatus()->gitManager(), state.gitManager());
        EXPECT_EQ(canvas.toolbar().gitControl(), canvas.gitStatus());
        EXPECT_EQ(canvas.gitStatus()->get_next_sibling(), &canvas.toolbar().inspectButton());
        EXPECT_TRUE(canvas.gitStatus()->get_mapped());

        state.closeProject(true);
        // The control may go only when the main loop runs, so the test waits for that before it
        // looks at the toolbar.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return canvas.gitStatus() == nullptr; }));
        EXPECT_EQ(canvas.toolbar().gitControl(), nullptr);
        EXPECT_EQ(canvas.toolbar().inspectButton().get_prev_sibling(), nullptr);
        // The canvas is a local object, not owned by the window, so it is detached before either
        // is destroyed.
        window.unset_child();
    }
    SessionState::shared().clearSession();
    test::runMainLoopFor(10ms);
}
