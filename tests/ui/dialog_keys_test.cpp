// Vantry's own dialogs answered from the keyboard, the keys pressed for real (XInput): the
// offer of a new version is a question whose "Later" has the keyboard and answers Return,
// Space and Escape (only "Download" opens the download page), and an alert closes on each of
// those keys. Either dialog goes once answered, however it was answered.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "registered_app.h"
#include "stand_in_browser.h"
#include "test_support.h"
#include "widgets/alert.h"
#include "x_input.h"

using namespace vantry;
using namespace vantry::test;

namespace {

constexpr const char* offerTitle = "A new version of Vantry is available!";
constexpr const char* downloadPage = "https://vantry.example/download";
constexpr auto kCheckDeadline = std::chrono::seconds(60);

class DialogKeysTest : public ::testing::Test {
  protected:
    // The feed must be known before the application makes its updater.
    static void SetUpTestSuite() {
        feed_ = new LoopbackServer();
        feed_->serve("/feed.xml",
                     {200,
                      R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
<title>Vantry</title><item><title>Vantry 999.0.0</title><enclosure url=")" +
                          std::string(downloadPage) +
                          R"(" sparkle:version="999.0.0" sparkle:shortVersionString="999.0.0"/>
</item></channel></rss>)",
                      false, "application/rss+xml"});
        g_setenv("VANTRY_UPDATE_FEED_URL", feed_->url("/feed.xml").c_str(), TRUE);
        app_ = &registeredApp();
    }

    // The dialog titled `title` among the live windows, if any, shown or not. Looked up
    // each time: the dialogs destroy themselves once answered.
    static Gtk::MessageDialog* dialogTitled(const std::string& title) {
        for (auto* window : Gtk::Window::list_toplevels()) {
            auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window);
            if (dialog && dialog->property_text().get_value().raw() == title) return dialog;
        }
        return nullptr;
    }
    static Gtk::MessageDialog* shownOffer() {
        auto* dialog = dialogTitled(offerTitle);
        return dialog && dialog->get_visible() ? dialog : nullptr;
    }

    // Presses the key in the dialog, which answers (with anything but `never`, when
    // given); waits until the dialog is gone.
    static void answerWith(Gtk::MessageDialog& dialog, const std::string& key,
                           std::optional<int> never = std::nullopt) {
        const std::string title = dialog.property_text().get_value().raw();
        std::optional<int> answered;
        dialog.signal_response().connect([&](int response) { answered = response; }, false);
        XInput input(dialog);
        input.focus();
        input.key(key);
        ASSERT_TRUE(runMainLoopUntil([&] { return answered.has_value(); }));
        if (never) {
            EXPECT_NE(*answered, *never);
        }
        EXPECT_TRUE(runMainLoopUntil([&] { return dialogTitled(title) == nullptr; }))
            << "the dialog stays";
    }

    // Checks for updates as the menu does and waits for the offer.
    Gtk::MessageDialog* offer() {
        app_->activate_action("check-for-updates");
        // The check's HTTP request runs on the worker pool (the first one loads the HTTP
        // library), which a loaded machine can hold up for many seconds.
        EXPECT_TRUE(runMainLoopUntil([] { return shownOffer() != nullptr; }, kCheckDeadline));
        return shownOffer();
    }

    static VantryApp* app_;
    static LoopbackServer* feed_;
};

VantryApp* DialogKeysTest::app_ = nullptr;
LoopbackServer* DialogKeysTest::feed_ = nullptr;

}  // namespace

TEST_F(DialogKeysTest, EveryKeyAnswersTheUpdateOfferLaterAndOnlyDownloadOpensThePage) {
    StandInBrowser browser;
    browser.clear();
    for (const char* key : {"Return", "space", "Escape"}) {
        SCOPED_TRACE(key);
        auto* dialog = offer();
        ASSERT_NE(dialog, nullptr);
        auto* download = dynamic_cast<Gtk::Button*>(dialog->get_widget_for_response(1));
        ASSERT_NE(download, nullptr);
        EXPECT_EQ(download->get_label().raw(), "Download");
        XInput(*dialog).focus();
        auto* focused = dynamic_cast<Gtk::Button*>(dialog->get_focus());
        ASSERT_NE(focused, nullptr) << "a button has the keyboard";
        EXPECT_EQ(focused->get_label().raw(), "Later");
        EXPECT_EQ(dialog->get_default_widget(), focused);
        answerWith(*dialog, key, 1);
    }
    EXPECT_TRUE(browser.urls().empty());

    // Download opens the page: the one address the browser was ever asked for.
    auto* dialog = offer();
    ASSERT_NE(dialog, nullptr);
    dialog->response(1);
    ASSERT_TRUE(browser.waitForUrls(1));
    EXPECT_EQ(browser.urls(), std::vector<std::string>{downloadPage});
}

TEST_F(DialogKeysTest, EachKeyClosesAnAlert) {
    for (const char* key : {"Return", "space", "Escape"}) {
        SCOPED_TRACE(key);
        auto& alert = showAlert(nullptr, "Something to know", "Told once.");
        answerWith(alert, key);
    }
}
