#include "app/vantry_app.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>

#include "app/api_key_setup_view.h"
#include "app/main_window.h"
#include "platform/debug_log.h"
#include "registered_app.h"
#include "state/app_state.h"
#include "test_support.h"
#include "x_input.h"

using namespace vantry;
using namespace std::chrono_literals;

namespace {

class VantryAppTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { app_ = &test::registeredApp(); }

    static std::string log() { return test::readFile(DebugLogSink::shared().path()); }

    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    static VantryApp* app_;
};

VantryApp* VantryAppTest::app_ = nullptr;

}  // namespace

TEST_F(VantryAppTest, ClosesEveryVisibleWindowButTheMainOneAndLeavesDialogsAlone) {
    ASSERT_NE(app_->mainWindow(), nullptr);
    MainWindow& main = *app_->mainWindow();
    // The check after the window appeared found one window: nothing logged.
    test::runMainLoopFor(300ms);
    EXPECT_EQ(count(log(), "extra window(s)"), 0u);

    Gtk::Window second;
    Gtk::Window third;
    Gtk::Window dialog;
    for (Gtk::Window* window : {&second, &third, &dialog}) window->set_hide_on_close(true);
    for (Gtk::Window* window : {&second, &third}) {
        app_->add_window(*window);
        window->present();
    }
    dialog.set_transient_for(main);
    app_->add_window(dialog);
    dialog.present();
    second.present();  // the most recently focused comes first in the application's list

    app_->closeExtraWindows();

    EXPECT_EQ(count(log(), "[Vantry] Closing 2 extra window(s)"), 1u);
    EXPECT_TRUE(main.get_visible());
    EXPECT_FALSE(second.get_visible());
    EXPECT_FALSE(third.get_visible());
    EXPECT_TRUE(dialog.get_visible()) << "a dialog belongs to its window";
    dialog.close();
}

TEST_F(VantryAppTest, OpenedUrlsAreLoggedWithoutQueryOrFragment) {
    struct Case {
        const char* url;
        const char* logged;
    };
    const Case cases[] = {
        {"fendro://github-callback?code=x1&state=y1",
         "[Vantry] Received URL: fendro://github-callback\n"},
        {"fendro://other?code=x2#state=y2", "[Vantry] Received URL: fendro://other\n"},
        {"https://github-callback/path?code=x3",
         "[Vantry] Received URL: https://github-callback/path\n"},
    };
    for (const auto& c : cases) {
        app_->open(Gio::File::create_for_uri(c.url));
        EXPECT_EQ(count(log(), c.logged), 1u) << c.url;
    }
    const std::string text = log();
    for (const char* secret : {"code=", "state=", "x1", "y2"})
        EXPECT_EQ(text.find(secret), std::string::npos);
}

TEST_F(VantryAppTest, ProjectCommandsFollowTheCanvasAndTheTerminalToggleFollowsTheState) {
    AppState& state = *app_->appState();
    const char* projectCommands[] = {"close-project", "undo-change",     "redo-change",
                                     "edit-with-ai",  "refresh-preview", "toggle-inspect",
                                     "toggle-chat"};
    auto enabled = [&](const char* name) { return app_->get_action_enabled(name); };

    for (AppState::Screen screen :
         {AppState::Screen::open, AppState::Screen::canvas, AppState::Screen::loading}) {
        state.setCurrentScreen(screen);
        const bool onCanvas = screen == AppState::Screen::canvas;
        for (const char* name : projectCommands)
            EXPECT_EQ(enabled(name), onCanvas) << name << " on " << screenName(screen);
        for (const char* name : {"open-project", "advanced-mode", "check-for-updates", "quit"}) {
            EXPECT_TRUE(enabled(name)) << name << " on " << screenName(screen);
        }
    }

    auto toggleState = [&] {
        bool on = false;
        app_->get_action_state("advanced-mode", on);
        return on;
    };
    app_->activate_action("advanced-mode");
    EXPECT_TRUE(state.advancedMode());
    state.setAdvancedMode(false);
    EXPECT_FALSE(toggleState());
    state.setAdvancedMode(true);
    EXPECT_TRUE(toggleState());
    app_->change_action_state("advanced-mode", Glib::Variant<bool>::create(false));
    EXPECT_FALSE(state.advancedMode());
}

// A shortcut pressed the moment the screen changes reaches the menu: the keyboard never
// stays with the page that left (keys sent there would be lost), and once the new page is
// painted the control it chose, or else its first one, has the keyboard.
TEST_F(VantryAppTest, AShortcutPressedAsTheScreenChangesReachesTheMenu) {
    using Screen = AppState::Screen;
    AppState& state = *app_->appState();
    MainWindow& window = *app_->mainWindow();
    ContentView& content = window.contentView();
    auto keyboardIn = [&](Gtk::Widget* widget) {
        auto* focus = window.get_focus();
        return focus && widget && focus->get_mapped() &&
               (focus == widget || focus->is_ancestor(*widget));
    };
    state.setCurrentScreen(Screen::apiKeySetup);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return keyboardIn(content.pageWidget()); }));
    test::XInput input(window);
    input.focus();

    // Control+Shift+T ("Advanced Mode", on every screen) follows each change at once, before
    // the new page has been painted; it switches twice, so the mode ends as it began.
    const bool advanced = state.advancedMode();
    const struct {
        Screen screen;
        std::function<Gtk::Widget*()> keyboard;  // where the keyboard settles
    } changes[] = {
        {Screen::open, [&] { return content.pageWidget(); }},
        {Screen::apiKeySetup,
         [&]() -> Gtk::Widget* {
             auto* page = dynamic_cast<APIKeySetupView*>(content.pageWidget());
             return page ? &page->keyField() : nullptr;
         }},
    };
    bool wanted = advanced;
    for (const auto& change : changes) {
        SCOPED_TRACE(screenName(change.screen));
        state.setCurrentScreen(change.screen);
        auto* focus = window.get_focus();
        EXPECT_TRUE(!focus || dynamic_cast<Gtk::Window*>(focus->get_root()) == &window)
            << "the keyboard stayed with the page that left";
        input.key("ctrl+shift+t");
        wanted = !wanted;
        EXPECT_TRUE(test::runMainLoopUntil([&] { return state.advancedMode() == wanted; }))
            << "the shortcut was lost";
        EXPECT_TRUE(test::runMainLoopUntil([&] { return keyboardIn(change.keyboard()); }));
    }
    EXPECT_EQ(state.advancedMode(), advanced);
}
