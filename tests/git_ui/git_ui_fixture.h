#pragma once

// Real windows over a real team: a bare repository plays origin, "mine" is the user's
// clone with a git manager on it, "team" a second clone that pushes work of its own, and a
// fake GitHub on a loopback port answers the account's sign-in and checks. Screenshots of
// the windows go to the test artefacts.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>

#include "../git/git_team_fixture.h"
#include "fake_github.h"
#include "git_ui/sheet_alert.h"
#include "screenshot.h"
#include "toolkit_test.h"
#include "widgets/palette.h"

namespace vantry::test {

class GitUiTest : public GitTeamTest {
  protected:
    static void SetUpTestSuite() { startToolkit(); }

    void SetUp() override {
        GitTeamTest::SetUp();
        Palette::installCanvasStyles(Gdk::Display::get_default());
        KeychainStore::clearGitHubToken();
        KeychainStore::resetCacheForTesting();
        github.serve("/user", jsonAnswer(200, userJson()));
        github.serve("/user/repos", jsonAnswer(200, "[]"));
        // The manager asks the same account the views show.
        GitManager::Options options;
        options.isSignedIn = [this] { return account && account->isAuthenticated(); };
        manager = std::make_shared<GitManager>(options);
        manager->setProjectPath(mine().string());
        settle(*manager);
    }

    void TearDown() override {
        account.reset();
        runMainLoopFor(std::chrono::milliseconds(10));
    }

    // The account, signed in with a stored token that the fake GitHub accepts, or signed out.
    GitHubAuthManager& openAccount(bool signedIn) {
        if (signedIn) {
            KeychainStore::saveGitHubToken("gho_stored");
            KeychainStore::resetCacheForTesting();
        }
        account = std::make_unique<GitHubAuthManager>(
            GitHubSettings{github.url(), github.url(), fakeClientId, fakeClientSecret});
        if (signedIn) {
            EXPECT_TRUE(runMainLoopUntil([&] { return account->isAuthenticated(); }, kDeadline));
        }
        return *account;
    }

    // Refreshes the manager's status until it shows what the test made (a refresh already
    // under way may have looked before the change).
    bool settleUntil(const std::function<bool(const GitManager&)>& shows) {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            settle(*manager);
            if (shows(*manager)) return true;
        }
        return false;
    }

    static void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

    // Waits until the window is on screen and drawn, then keeps its picture.
    static void screenshot(Gtk::Widget& widget, const std::string& name) {
        ASSERT_TRUE(
            runMainLoopUntil([&] { return widget.get_mapped() && widget.get_width() > 0; }));
        runMainLoopFor(std::chrono::milliseconds(100));
        saveScreenshot(widget, artifactsFolder() / name);
    }

    static std::string alertMessage(SheetAlert& alert) {
        if (!alert.dialog()) return "(no alert)";
        return alert.dialog()->property_secondary_text().get_value();
    }
    static std::string alertTitle(SheetAlert& alert) {
        if (!alert.dialog()) return "(no alert)";
        return alert.dialog()->property_text().get_value();
    }

    LoopbackServer github;
    std::unique_ptr<GitHubAuthManager> account;
};

}  // namespace vantry::test
