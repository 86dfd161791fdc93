#include "app/api_key_setup_view.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "app/content_view.h"
#include "canvas/canvas_view.h"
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
