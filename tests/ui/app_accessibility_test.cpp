// The application's window on each of its screens as a screen reader and the keyboard meet
// it: the accessibility tree, read over AT-SPI by another process, names every control in
// words a person understands, and Tab pressed for real reaches every control shown, the
// terminal's way out (Control+Tab) included.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>

#include "accessibility_audit.h"
#include "app/main_window.h"
#include "canvas/canvas_view.h"
#include "canvas/error_overlay.h"
#include "canvas/server_status_bar.h"
#include "chat/changed_files_panel.h"
#include "chat/chat_panel.h"
#include "chat/terminal_view.h"
#include "fixture_project.h"
#include "git_repo.h"
#include "registered_app.h"
#include "state/app_state.h"
#include "test_support.h"
#include "widgets/alert.h"
#include "widgets/palette.h"
#include "x_input.h"

using namespace vantry;
using namespace std::chrono_literals;
using testing::IsSupersetOf;
using Screen = AppState::Screen;

TEST(AppAccessibilityTest, EveryScreenOfTheWindowIsNamedAndReachedByTab) {
    VantryApp& app = test::registeredApp();
    AppState& state = *app.appState();
    MainWindow& window = *app.mainWindow();
    const auto page = [&]() -> Gtk::Widget& {
        Gtk::Widget* shown = window.contentView().pageWidget();
        EXPECT_TRUE(shown && test::waitUntilLaidOut(*shown));
        return *shown;
    };

    state.setCurrentScreen(Screen::apiKeySetup);
    EXPECT_THAT(test::auditWindow("Vantry", page()),
                IsSupersetOf({"Enter your Anthropic API key", "Get one at console.anthropic.com"}));

    state.setCurrentScreen(Screen::open);
    EXPECT_THAT(test::auditWindow("Vantry", page()),
                IsSupersetOf({"Open project", "Sign in with GitHub"}));

    test::TempDir dir;
    test::writeStandInApp(dir / "site", test::freeLoopbackPort(), "export default 1;\n");
    test::gitInit(dir / "site");
    test::gitCommitAll(dir / "site", "first");
    state.loadProject((dir / "site").string());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 60s));
    auto* canvas = dynamic_cast<CanvasView*>(&page());
    ASSERT_NE(canvas, nullptr);
    app.activate_action("toggle-chat");
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return canvas->chatPanel() && canvas->chatColumn().get_child_revealed() &&
               canvas->chatPanel()->sendButton().get_mapped();
    }));
    // A change on disk: the chat panel lists it under its header.
    test::writeFile(dir / "site" / "src" / "App.jsx", "export default 2;\n");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            auto* files = canvas->chatPanel()->changedFilesPanel();
            return files && files->headerButton().get_mapped();
        },
        60s));
    EXPECT_THAT(
        test::auditWindow("Vantry", *canvas),
        IsSupersetOf({"Back", "Forward", "Refresh (Ctrl+R)", "Address", "Inspect Mode (Ctrl+I)",
                      "Toggle Chat (Ctrl+\\)", "1 File Changed", "Message", "Send"}));

    // Advanced mode: the terminal keeps Tab for the shell; Control+Tab leaves it.
    app.activate_action("advanced-mode");
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* panel = canvas->chatPanel();
        return panel && panel->terminalView() &&
               panel->terminalView()->terminalWidget().get_mapped();
    }));
    Gtk::Widget& terminal = canvas->chatPanel()->terminalView()->terminalWidget();
    EXPECT_THAT(test::auditWindow("Vantry", *canvas), IsSupersetOf({"Address"}));
    const auto tree = test::accessibilityTree("Vantry");
    EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [](const test::AccessibleNode& node) {
        return node.window == "Vantry" && node.name == "Terminal";
    })) << "the terminal is announced as one";
    test::XInput input(terminal);
    input.focus();
    terminal.grab_focus();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window.get_focus() == &terminal; }));
    input.key("Tab");
    EXPECT_EQ(window.get_focus(), &terminal) << "Tab is the shell's";
    input.key("ctrl+Tab");
    EXPECT_NE(window.get_focus(), &terminal);
    input.key("ctrl+shift+Tab");
    EXPECT_EQ(window.get_focus(), &terminal) << "and back";

    app.activate_action("advanced-mode");
    state.closeProject(false);
}

// The canvas's overlays as they show: a build error with its details, and the status bar's
// actions.
TEST(AppAccessibilityTest, TheErrorOverlayAndTheStatusBarAreNamedAndReachedByTab) {
    test::registeredApp();
    Palette::installCanvasStyles(Gdk::Display::get_default());
    ErrorOverlay overlay([] {}, [] {}, [] {});
    ServerStatusBar bar([] {});
    Gtk::Box both(Gtk::Orientation::VERTICAL);
    both.append(overlay);
    both.append(bar);
    Gtk::Window window;
    window.set_title("Overlays");
    window.set_default_size(900, 600);
    window.set_child(both);
    window.present();
    overlay.setError("Building...\n  SyntaxError: Unexpected token  \n" + std::string(120, 'y'));
    ASSERT_TRUE(test::waitUntilLaidOut(overlay));
    EXPECT_THAT(
        test::auditWindow("Overlays", both),
        IsSupersetOf({"Close", "Show Details", "Fix It", "Revert Change", "Restart Server"}));
    window.unset_child();
}

// An alert over the window is announced as an alert named by its title, its one button named
// once; answered, it goes.
TEST(AppAccessibilityTest, AnAlertOverTheWindowIsAnAlertNamedByItsTitle) {
    VantryApp& app = test::registeredApp();
    MainWindow& window = *app.mainWindow();
    ASSERT_TRUE(test::waitUntilLaidOut(window));
    auto& alert = showAlert(&window, VantryApp::signInNotSavedTitle,
                            std::string(VantryApp::signInNotSavedDetail) + "no keyring");
    ASSERT_TRUE(test::waitUntilLaidOut(alert));
    const std::string title = VantryApp::signInNotSavedTitle;
    EXPECT_THAT(test::auditWindow(title, alert), IsSupersetOf({"OK"}));
    bool isAlert = false;
    for (const auto& node : test::accessibilityTree(title))
        if (node.depth == 1 && node.name == title) isAlert = node.role == "alert";
    EXPECT_TRUE(isAlert);
    alert.response(Gtk::ResponseType::OK);
}
