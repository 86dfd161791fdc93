#pragma once

// A GitHub sign-in finished through the browser's callback into the application of the test
// program, against a fake GitHub on a loopback port, while the keyring cannot keep the
// token. The application must say so in one alert over its window, and otherwise sign in
// as usual.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/vantry_app.h"
#include "fake_github.h"
#include "platform/main_queue.h"
#include "registered_app.h"
#include "stand_in_browser.h"
#include "test_support.h"

namespace vantry::test {

class SignInKeyringTest : public ::testing::Test {
  protected:
    // The fake GitHub must be known before the application makes its account.
    static void startApplication() {
        github_ = new LoopbackServer();
        github_->serve("/login/oauth/access_token",
                       jsonAnswer(200, R"({"access_token": "gho_unsaved"})"));
        github_->serve("/user", jsonAnswer(200, userJson("ada")));
        github_->serve("/user/repos", jsonAnswer(200, "[" + repoJson(1, "shop") + "]"));
        g_setenv("VANTRY_GITHUB_WEB_URL", github_->url().c_str(), TRUE);
        g_setenv("VANTRY_GITHUB_API_URL", github_->url().c_str(), TRUE);
        g_setenv("VANTRY_GITHUB_CLIENT_ID", fakeClientId, TRUE);
        g_setenv("VANTRY_GITHUB_CLIENT_SECRET", fakeClientSecret, TRUE);
        app_ = &registeredApp();
    }

    static std::vector<Gtk::MessageDialog*> shownAlerts() {
        std::vector<Gtk::MessageDialog*> alerts;
        for (auto* window : Gtk::Window::list_toplevels()) {
            auto* alert = dynamic_cast<Gtk::MessageDialog*>(window);
            if (alert && alert->get_visible()) alerts.push_back(alert);
        }
        return alerts;
    }

    // Starts the sign-in as the sign-in buttons do, and hands the application the callback
    // the browser would open; waits until the account has its repositories.
    void signInThroughCallback(const std::function<void()>& beforeCallback = {}) {
        auto& account = GitHubAuthManager::shared();
        ASSERT_TRUE(runMainLoopUntil([&] { return app_->mainWindow() != nullptr; }));
        app_->activate_action("github-sign-in");
        ASSERT_TRUE(browser_.waitForUrls(1)) << "the browser never opened";
        ASSERT_TRUE(account.pendingState());
        if (beforeCallback) beforeCallback();
        app_->handleIncomingURL("fendro://github-callback?code=c0de&state=" +
                                *account.pendingState());
        // Three requests to the stand-in (token, user, repositories); Vantry waits a minute
        // for any one answer, so the test waits past that.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return account.isAuthenticated() && !account.repositories().empty(); },
            std::chrono::minutes(2)))
            << "the sign-in did not finish";
        // Every keyring answer asked for so far has reached the main thread.
        KeychainStore::finishPendingWrites();
        bool answered = false;
        MainQueue::post([&] { answered = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return answered; }));
    }

    // Exactly one alert, over the window, telling that the sign-in was not saved and why;
    // the account is signed in all the same. Answered, it goes.
    void expectOneAlertThatTellsWhy(const std::string& screenshotName) {
        auto& account = GitHubAuthManager::shared();
        EXPECT_TRUE(account.isAuthenticated());
        EXPECT_EQ(account.authState().kind(), GitHubAuthState::Kind::connected);
        EXPECT_EQ(account.repositories().size(), 1u);

        const auto alerts = shownAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        Gtk::MessageDialog& alert = *alerts.front();
        EXPECT_EQ(alert.property_text().get_value(), VantryApp::signInNotSavedTitle);
        const std::string detail = alert.property_secondary_text().get_value();
        ASSERT_TRUE(detail.starts_with(VantryApp::signInNotSavedDetail)) << detail;
        EXPECT_GT(detail.size(), std::string(VantryApp::signInNotSavedDetail).size())
            << "the keyring's reason";
        EXPECT_EQ(detail.find("gho_unsaved"), std::string::npos) << "the token is never shown";
        EXPECT_EQ(alert.get_transient_for(), app_->mainWindow());
        paintedScreenshot(screenshotName);
        alert.response(Gtk::ResponseType::OK);
        EXPECT_TRUE(runMainLoopUntil([] { return shownAlerts().empty(); }));
    }

    static VantryApp* app_;
    static LoopbackServer* github_;
    StandInBrowser browser_;
};

inline VantryApp* SignInKeyringTest::app_ = nullptr;
inline LoopbackServer* SignInKeyringTest::github_ = nullptr;

}  // namespace vantry::test
