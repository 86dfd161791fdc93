#include "app/api_key_setup_view.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "app/content_view.h"
#include "canvas/canvas_view.h"
#include "platform/main_queue.h"
#include "platform/secret_store.h"
#include "secret_service_bus.h"
#include "start/open_view.h"
#include "state/app_state.h"
#include "storage/keychain_store.h"
#include "test_support.h"

using namespace vantry;
using Screen = AppState::Screen;

namespace {

class ViewTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    // Lets deferred work (a retired page's deletion) run.
    static void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

    static void settle() { test::runMainLoopFor(std::chrono::milliseconds(20)); }

    AppState state_;
};

}  // namespace

TEST_F(ViewTest, ContinueIsDisabledExactlyWhileTheFieldIsEmpty) {
    APIKeySetupView view(state_);
    EXPECT_FALSE(view.continueButton().get_sensitive());
    view.keyField().set_text("x");
    EXPECT_TRUE(view.continueButton().get_sensitive());
    view.keyField().set_text("");
    EXPECT_FALSE(view.continueButton().get_sensitive());
}

// The prefix is compared exactly on the text as typed: no trimming, no case folding, no
// length check. Accepted keys are stored as typed and lead to the start screen.
TEST_F(ViewTest, SubmitAcceptsExactlyTheKeysThatStartWithThePrefix) {
    struct Case {
        const char* key;
        bool accepted;
    };
    const Case cases[] = {
        {" sk-ant-abc", false},  // a leading blank
        {"SK-ANT-abc", false},     {"sk-ant", false}, {"sk_ant-abc", false},
        {"abc sk-ant-abc", false}, {"sk-ant-", true},  // no length check
        {"sk-ant-abc def ", true},                     // kept as typed, blanks included
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        AppState state;
        state.setCurrentScreen(Screen::apiKeySetup);
        const auto keyBefore = state.apiKey();
        APIKeySetupView view(state);
        view.keyField().set_text(c.key);
        view.submitAPIKey();

        EXPECT_EQ(view.isInvalid(), !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(state.currentScreen(), Screen::open);
            EXPECT_EQ(state.apiKey(), std::optional<std::string>(c.key));
        } else {
            EXPECT_EQ(state.currentScreen(), Screen::apiKeySetup);
            EXPECT_EQ(state.apiKey(), keyBefore);
        }
    }

    // The last accepted key is the one in the keyring, as a new run reads it.
    KeychainStore::resetCacheForTesting();
    EXPECT_EQ(KeychainStore::cachedAPIKey(), std::optional<std::string>("sk-ant-abc def "));
}

TEST_F(ViewTest, RejectionStaysShownUntilAGoodKeyIsSubmitted) {
    state_.setCurrentScreen(Screen::apiKeySetup);
    ContentView content(state_);
    auto* view = dynamic_cast<APIKeySetupView*>(content.pageWidget());
    ASSERT_NE(view, nullptr);

    view->keyField().set_text("not-a-key");
    click(view->continueButton());
    EXPECT_TRUE(view->isInvalid());

    view->keyField().set_text("sk-ant-corrected");
    EXPECT_TRUE(view->isInvalid()) << "typing alone does not clear the rejection";
    EXPECT_EQ(state_.currentScreen(), Screen::apiKeySetup);

    click(view->continueButton());
    EXPECT_EQ(state_.currentScreen(), Screen::open);
    EXPECT_NE(dynamic_cast<OpenView*>(content.pageWidget()), nullptr)
        << "the start screen shows at once";
    settle();  // the API-key page, retired from inside its own click, is deleted safely
}

TEST_F(ViewTest, ContentViewShowsOnePagePerScreenAndKeepsTheStartPageAcrossItsStates) {
    state_.setCurrentScreen(Screen::apiKeySetup);
    ContentView content(state_);
    EXPECT_NE(dynamic_cast<APIKeySetupView*>(content.pageWidget()), nullptr);

    state_.setCurrentScreen(Screen::open);
    Gtk::Widget* startPage = content.pageWidget();
    ASSERT_NE(dynamic_cast<OpenView*>(startPage), nullptr);
    for (Screen screen : {Screen::loading, Screen::installing, Screen::appPicker, Screen::open}) {
        state_.setCurrentScreen(screen);
        EXPECT_EQ(content.pageWidget(), startPage) << screenName(screen);
    }

    state_.setCurrentScreen(Screen::canvas);
    EXPECT_NE(dynamic_cast<CanvasView*>(content.pageWidget()), nullptr);

    state_.setCurrentScreen(Screen::apiKeySetup);
    EXPECT_NE(dynamic_cast<APIKeySetupView*>(content.pageWidget()), nullptr);

    int children = 0;
    for (auto* child = content.get_first_child(); child; child = child->get_next_sibling())
        ++children;
    EXPECT_EQ(children, 1);
    settle();
}

namespace {

std::vector<Gtk::MessageDialog*> shownAlerts() {
    std::vector<Gtk::MessageDialog*> alerts;
    for (auto* window : Gtk::Window::list_toplevels()) {
        auto* alert = dynamic_cast<Gtk::MessageDialog*>(window);
        if (alert && alert->get_visible()) alerts.push_back(alert);
    }
    return alerts;
}

}  // namespace

// A keyring that refuses the key (here it is locked) does not stop the run: the key is used
// now and the start screen follows, and one alert over the window says that the key could
// not be stored and why. The next run finds no key and asks again.
TEST_F(ViewTest, AKeyTheKeyringRefusesServesThisRunAndTheUserIsToldWhy) {
    test::SecretServiceBus bus;
    const std::string collection = bus.defaultCollection();
    ASSERT_FALSE(collection.empty());
    bus.keepPromptsHeadless();
    SecretStore().remove(KeychainStore::keychainService, KeychainStore::apiKeyAccount);

    Gtk::Window window;
    auto submit = [&](const std::string& key, bool locked) {
        AppState state;
        state.setCurrentScreen(Screen::apiKeySetup);
        auto* content = Gtk::make_managed<ContentView>(state);
        window.set_child(*content);
        window.present();
        auto* view = dynamic_cast<APIKeySetupView*>(content->pageWidget());
        EXPECT_NE(view, nullptr);
        if (!view) return;
        if (locked) {
            EXPECT_TRUE(bus.lock(collection));
        }
        view->keyField().set_text(key);
        click(view->continueButton());
        // The keyring is written in the background: the save has met the lock before it
        // goes, and its answer has reached the main thread before anything is checked.
        KeychainStore::finishPendingWrites();
        bool answered = false;
        MainQueue::post([&] { answered = true; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return answered; }));
        if (locked) {
            EXPECT_TRUE(
                bus.unlockWithPassword(collection, test::SecretServiceBus::keyringPassword));
        }
        EXPECT_EQ(state.currentScreen(), Screen::open);
        EXPECT_EQ(state.apiKey(), std::optional<std::string>(key)) << "used for this run";
        settle();
        window.unset_child();
    };

    submit("sk-ant-stored", false);
    EXPECT_TRUE(shownAlerts().empty()) << "a stored key needs no word";

    submit("sk-ant-refused", true);
    const auto alerts = shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    Gtk::MessageDialog& alert = *alerts.front();
    EXPECT_EQ(alert.property_text().get_value(), APIKeySetupView::keyNotSavedTitle);
    const std::string detail = alert.property_secondary_text().get_value();
    ASSERT_TRUE(detail.starts_with(APIKeySetupView::keyNotSavedDetail)) << detail;
    EXPECT_GT(detail.size(), std::string(APIKeySetupView::keyNotSavedDetail).size())
        << "the keyring's reason";
    EXPECT_EQ(detail.find("sk-ant-refused"), std::string::npos) << "the key is never shown";
    EXPECT_EQ(alert.get_transient_for(), &window);
    alert.response(Gtk::ResponseType::OK);
    EXPECT_TRUE(test::runMainLoopUntil([] { return shownAlerts().empty(); }));

    // The keyring kept the key it had; a new run reads that one, not the refused one.
    KeychainStore::resetCacheForTesting();
    EXPECT_EQ(KeychainStore::cachedAPIKey(), std::optional<std::string>("sk-ant-stored"));
    window.destroy();
}

// The masked key field watches the keyboard and its own focus while it is shown; the
// watches go with the screen, so a later change of the keyboard's state (Caps Lock, a
// modifier) or the window closing reaches nothing that is gone.
TEST_F(ViewTest, TheKeyFieldStopsWatchingTheKeyboardWhenTheScreenGoes) {
    GdkDevice* keyboard =
        gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
    ASSERT_NE(keyboard, nullptr);
    auto watches = [&](gpointer field) {
        return g_signal_handler_find(keyboard, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                     field) != 0;
    };

    Gtk::Window window;
    auto view = std::make_unique<APIKeySetupView>(state_);
    window.set_child(*view);
    window.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return view->keyField().get_realized(); }));
    gpointer field = view->keyField().gobj();
    ASSERT_TRUE(watches(field)) << "the field watches the keyboard while shown";

    std::vector<std::string> problems;
    const guint logging = g_log_set_handler(
        nullptr, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer out) {
            static_cast<std::vector<std::string>*>(out)->push_back(message);
        },
        &problems);
    const guint gtkLogging = g_log_set_handler(
        "Gtk", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer out) {
            static_cast<std::vector<std::string>*>(out)->push_back(message);
        },
        &problems);
    window.unset_child();
    view.reset();
    EXPECT_FALSE(watches(field));
    g_object_notify(G_OBJECT(keyboard), "caps-lock-state");
    window.destroy();
    test::runMainLoopFor(std::chrono::milliseconds(50));
    g_log_remove_handler(nullptr, logging);
    g_log_remove_handler("Gtk", gtkLogging);
    EXPECT_TRUE(problems.empty()) << problems.front();
}
