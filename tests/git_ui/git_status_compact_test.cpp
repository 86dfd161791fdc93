// The toolbar's git control in a real window over a real team repository: the signed-out
// and signed-in layouts, the change count, the push from the sync button and its alerts,
// and the connect sheet in each of its states, driven through the account's real sign-in
// against a fake GitHub.
#include "git_ui/git_status_compact.h"

#include <array>
#include <cstdlib>
#include <regex>

#include "canvas/canvas_toolbar.h"
#include "git_rules/symbol_icons.h"
#include "git_ui/git_connect_sheet.h"
#include "git_ui/pull_preview_sheet.h"
#include "git_ui_fixture.h"
#include "stand_in_browser.h"
#include "widgets/palette.h"

using namespace vantry;
using namespace vantry::test;

namespace {

class GitStatusCompactTest : public GitUiTest {
  protected:
    // The control in the canvas toolbar of a window, as the canvas shows it.
    GitStatusCompact& showControl(GitHubAuthManager& gitHub) {
        control = std::make_unique<GitStatusCompact>(manager, gitHub, nullptr);
        toolbar.setGitControl(control.get());
        window.set_default_size(900, 60);
        window.set_child(toolbar);
        window.present();
        EXPECT_TRUE(runMainLoopUntil([&] { return control->get_mapped(); }));
        return *control;
    }

    void TearDown() override {
        toolbar.setGitControl(nullptr);
        control.reset();
        window.unset_child();
        GitUiTest::TearDown();
    }

    bool hasDotColour(const char* cssClass) { return control->statusDot().has_css_class(cssClass); }

    CanvasToolbar toolbar{{}};
    Gtk::Window window;
    std::unique_ptr<GitStatusCompact> control;
};

}  // namespace

// Every symbol the git views name is drawn by the icon theme, Vantry's own branch included.
TEST_F(GitStatusCompactTest, TheIconThemeDrawsEverySymbolTheViewsName) {
    const auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
    for (const auto symbol : SymbolIcons::symbols()) {
        SCOPED_TRACE(std::string(symbol));
        EXPECT_TRUE(theme->has_icon(SymbolIcons::iconName(symbol)));
    }
}

TEST_F(GitStatusCompactTest, TheControlSitsFirstInTheToolbarsTrailingGroup) {
    auto& gitStatus = showControl(openAccount(false));
    EXPECT_EQ(gitStatus.get_next_sibling(), &toolbar.inspectButton());
    toolbar.setGitControl(nullptr);
    EXPECT_EQ(gitStatus.get_parent(), nullptr);
    EXPECT_EQ(toolbar.inspectButton().get_prev_sibling(), nullptr);
}

TEST_F(GitStatusCompactTest, SignedInItCountsChangesCommitsAndPushes) {
    writeFile(mine() / "src/App.tsx", "one\nTWO\n");
    writeFile(mine() / "src/new.css", "a {}\n");
    ASSERT_TRUE(settleUntil([](const GitManager& git) { return git.hasUncommittedChanges(); }));
    auto& gitStatus = showControl(openAccount(true));

    EXPECT_TRUE(gitStatus.connectedControls().get_visible());
    EXPECT_FALSE(gitStatus.connectButton().get_visible());
    EXPECT_EQ(gitStatus.branchLabel().get_text(), "main");
    EXPECT_EQ(gitStatus.branchPill().get_tooltip_text(), "View all changes");
    ASSERT_TRUE(runMainLoopUntil([&] { return gitStatus.changeCount() == 2; }, kDeadline));
    EXPECT_TRUE(gitStatus.badge().get_visible());
    EXPECT_EQ(gitStatus.badge().get_text(), "2");
    EXPECT_TRUE(hasDotColour("vantry-git-orange"));
    EXPECT_TRUE(gitStatus.commitButton().get_visible());
    EXPECT_TRUE(gitStatus.syncButton().get_visible());
    EXPECT_EQ(gitStatus.syncButton().get_tooltip_text(), "Sync with GitHub");
    screenshot(window, "git-status-signed-in-changes.png");

    // Committed: the flag turns false, which recounts; one commit is ahead.
    ASSERT_TRUE(commit("outside").isSuccess());
    ASSERT_TRUE(settleUntil([](const GitManager& git) { return git.syncStatus().ahead == 1; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return gitStatus.changeCount() == 0; }, kDeadline));
    EXPECT_FALSE(gitStatus.badge().get_visible());
    EXPECT_FALSE(gitStatus.commitButton().get_visible());
    EXPECT_EQ(gitStatus.syncButton().get_tooltip_text(), "Push changes");
    EXPECT_EQ(gitStatus.syncSymbol().get_icon_name(), "vantry-arrow-up-symbolic");
    screenshot(window, "git-status-ahead.png");

    // The tap pushes: while it runs the button is grey, busy and deaf.
    click(gitStatus.syncButton());
    EXPECT_TRUE(manager->isOperationInProgress());
    EXPECT_FALSE(gitStatus.syncButton().get_sensitive());
    EXPECT_FALSE(gitStatus.syncSymbol().get_visible());
    ASSERT_TRUE(runMainLoopUntil([&] { return !manager->isOperationInProgress(); }, kDeadline));
    EXPECT_EQ(originLog(), "outside\nfirst\n");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return manager->syncStatus().ahead == 0 && hasDotColour("vantry-git-green"); },
        kDeadline));
    EXPECT_TRUE(gitStatus.syncButton().get_sensitive());
    EXPECT_FALSE(gitStatus.errorAlert().isOpen()) << "a successful push shows nothing";
    EXPECT_EQ(gitStatus.syncButton().get_tooltip_text(), "Sync with GitHub");
}

// The symbols are drawn in the colour of the text around them, as the theme's symbolic
// icons are: the branch in the secondary text colour on the pill, the sync arrow in white
// on the accent. A pixel inside each is the symbol's colour laid over the background by
// some coverage, and no other colour.
TEST_F(GitStatusCompactTest, TheBranchAndSyncSymbolsTakeTheColourOfTheirText) {
    writeFile(mine() / "src/App.tsx", "ahead\n");
    ASSERT_TRUE(commit("ahead").isSuccess());
    ASSERT_TRUE(settleUntil([](const GitManager& git) { return git.syncStatus().ahead == 1; }));
    auto& gitStatus = showControl(openAccount(true));
    ASSERT_TRUE(runMainLoopUntil([&] { return gitStatus.syncButton().get_visible(); }));
    EXPECT_EQ(gitStatus.syncSymbol().get_icon_name(), "vantry-arrow-up-symbolic");
    screenshot(window, "git-status-symbols.png");
    const Pixels pixels = pixelsOf(window);

    auto channels = [](const Gdk::RGBA& colour) {
        return std::array<double, 3>{colour.get_red() * 255, colour.get_green() * 255,
                                     colour.get_blue() * 255};
    };
    struct Case {
        const char* symbol;
        Gtk::Widget& image;
        std::array<double, 3> colour;
    };
    const Case cases[] = {
        {"branch", gitStatus.branchSymbol(), channels(Palette::textSecondary())},
        {"sync", gitStatus.syncSymbol(), channels(Gdk::RGBA("white"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        graphene_rect_t box;
        ASSERT_TRUE(gtk_widget_compute_bounds(c.image.gobj(), GTK_WIDGET(window.gobj()), &box));
        const int left = static_cast<int>(box.origin.x);
        const int top = static_cast<int>(box.origin.y);
        const int right = static_cast<int>(box.origin.x + box.size.width);
        const int bottom = static_cast<int>(box.origin.y + box.size.height);
        ASSERT_GT(left, 2);
        // The background just left of the symbol, inside the pill or the button.
        const auto background = pixels.at(left - 2, (top + bottom) / 2);

        // The pixel that differs most from the background is the symbol's.
        std::array<int, 3> strongest = background;
        int strongestDistance = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const auto pixel = pixels.at(x, y);
                int distance = 0;
                for (int i = 0; i < 3; ++i) distance += std::abs(pixel[i] - background[i]);
                if (distance > strongestDistance) {
                    strongestDistance = distance;
                    strongest = pixel;
                }
            }
        }
        // How much of the symbol's colour covers it (least squares), and what is left over.
        double across = 0, along = 0;
        for (int i = 0; i < 3; ++i) {
            const double towards = c.colour[i] - background[i];
            across += (strongest[i] - background[i]) * towards;
            along += towards * towards;
        }
        const double coverage = across / along;
        EXPECT_GT(coverage, 0.5) << "the symbol is drawn";
        for (int i = 0; i < 3; ++i) {
            const double expected = background[i] + coverage * (c.colour[i] - background[i]);
            EXPECT_NEAR(strongest[i], expected, 6)
                << "channel " << i << " of (" << strongest[0] << ", " << strongest[1] << ", "
                << strongest[2] << ") over (" << background[0] << ", " << background[1] << ", "
                << background[2] << ")";
        }
    }
}

TEST_F(GitStatusCompactTest, ARejectedPushShowsTheAlertAndBehindOffersThePullNotAPush) {
    writeFile(mine() / "src/App.tsx", "mine\n");
    gitCommitAll(mine(), "mine");
    ASSERT_TRUE(settleUntil([](const GitManager& git) { return git.syncStatus().ahead == 1; }));
    auto& gitStatus = showControl(openAccount(true));
    ASSERT_EQ(gitStatus.syncButton().get_tooltip_text(), "Push changes");

    // The team pushed since the last look: origin refuses the push.
    teamPushes([](const fs::path& team) { writeFile(team / "README.md", "# team\n"); }, "team");
    click(gitStatus.syncButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return gitStatus.errorAlert().isOpen(); }, kDeadline));
    EXPECT_EQ(alertTitle(gitStatus.errorAlert()), "Error");
    EXPECT_EQ(alertMessage(gitStatus.errorAlert()),
              "Someone else has pushed changes. Pull first, then try again.");
    screenshot(*gitStatus.errorAlert().dialog(), "git-status-push-rejected-alert.png");
    gitStatus.errorAlert().choose("OK");
    EXPECT_FALSE(gitStatus.errorAlert().isOpen());

    // Once the status knows it is behind (and ahead), the tap is the pull's, never a push.
    ASSERT_TRUE(settleUntil([](const GitManager& git) { return git.syncStatus().behind == 1; }));
    EXPECT_EQ(gitStatus.syncButton().get_tooltip_text(), "Pull changes");
    EXPECT_EQ(gitStatus.syncSymbol().get_icon_name(), "vantry-arrow-down-symbolic");
    click(gitStatus.syncButton());
    EXPECT_FALSE(manager->isOperationInProgress()) << "nothing is pushed";
    EXPECT_TRUE(dynamic_cast<PullPreviewSheet*>(gitStatus.pullPreviewSheet()));
    EXPECT_FALSE(gitStatus.connectSheet());
    runMainLoopFor(std::chrono::milliseconds(200));
    EXPECT_EQ(originLog(), "team\nfirst\n");
}

TEST_F(GitStatusCompactTest, WithoutOriginThereIsNoSyncButtonAndTheDotIsGrayUntilWorkIsPending) {
    const fs::path solo = temp / "solo";
    gitInit(solo);
    writeFile(solo / "a.txt", "a\n");
    gitCommitAll(solo, "first");
    manager = open(solo);
    ASSERT_TRUE(settleUntil([](const GitManager& git) { return !git.syncStatus().hasRemote; }));
    auto& gitStatus = showControl(openAccount(true));
    EXPECT_FALSE(gitStatus.syncButton().get_visible());
    EXPECT_FALSE(gitStatus.commitButton().get_visible());
    EXPECT_TRUE(hasDotColour("vantry-git-gray"));

    writeFile(solo / "a.txt", "b\n");
    ASSERT_TRUE(settleUntil([](const GitManager& git) { return git.hasUncommittedChanges(); }));
    EXPECT_TRUE(hasDotColour("vantry-git-orange"));
    EXPECT_FALSE(hasDotColour("vantry-git-gray"));
    EXPECT_TRUE(gitStatus.commitButton().get_visible());
    ASSERT_TRUE(runMainLoopUntil([&] { return gitStatus.badge().get_text() == "1"; }, kDeadline));
}

// The connect sheet follows the account through a whole sign-in: the benefits, the wait
// (opening GitHub again), a refused sign-in, the retry, the connection (the control behind
// it switches to its signed-in layout while the sheet stays), and the disconnection.
TEST_F(GitStatusCompactTest, TheConnectSheetFollowsTheAccountThroughEachState) {
    StandInBrowser browser;
    auto& gitHub = openAccount(false);
    auto& gitStatus = showControl(gitHub);
    EXPECT_TRUE(gitStatus.connectButton().get_visible());
    EXPECT_FALSE(gitStatus.connectedControls().get_visible());
    screenshot(window, "git-status-signed-out.png");

    click(gitStatus.connectButton());
    auto* sheet = dynamic_cast<GitConnectSheet*>(gitStatus.connectSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->get_modal());
    EXPECT_EQ(sheet->get_transient_for(), &window);
    auto shows = [&](Gtk::Widget& view) {
        int visible = 0;
        for (auto* each : {&sheet->notConnectedView(), &sheet->connectingView(),
                           &sheet->connectedView(), &sheet->errorView()})
            visible += each->get_visible();
        return view.get_visible() && visible == 1;
    };
    EXPECT_TRUE(shows(sheet->notConnectedView()));
    screenshot(*sheet, "connect-sheet-not-connected.png");

    auto stateOfLastPage = [&] {
        std::smatch match;
        const auto urls = browser.urls();
        const std::regex state("[?&]state=([^&]*)");
        return !urls.empty() && std::regex_search(urls.back(), match, state) ? match[1].str()
                                                                             : std::string();
    };
    click(sheet->continueButton());
    EXPECT_TRUE(shows(sheet->connectingView()));
    ASSERT_TRUE(browser.waitForUrls(1));
    screenshot(*sheet, "connect-sheet-connecting.png");
    click(sheet->openAgainButton());
    ASSERT_TRUE(browser.waitForUrls(2));
    EXPECT_TRUE(shows(sheet->connectingView()));

    gitHub.handleCallback(
        "fendro://github-callback?error=access_denied&error_description=" +
        std::string("The%20user%20denied%20access%20") + std::string(30, 'x') +
        "%20and%20said%20so%20at%20length%20more%20than%20once&state=" + stateOfLastPage());
    ASSERT_TRUE(shows(sheet->errorView()));
    EXPECT_EQ(sheet->errorMessageLabel().get_text().raw(), gitHub.authState().message());
    EXPECT_NE(gitHub.authState().message().find("The user denied access"), std::string::npos);
    screenshot(*sheet, "connect-sheet-error.png");
    EXPECT_EQ(sheet->get_surface()->get_width(), 400);
    EXPECT_EQ(sheet->get_surface()->get_height(), 350);

    // "Cancel" closes the sheet and keeps the account's state: opened again, the sheet shows
    // the same failure.
    click(sheet->cancelButton());
    EXPECT_EQ(gitStatus.connectSheet(), nullptr);
    EXPECT_EQ(gitHub.authState().kind(), GitHubAuthState::Kind::error);
    click(gitStatus.connectButton());
    sheet = dynamic_cast<GitConnectSheet*>(gitStatus.connectSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(shows(sheet->errorView()));

    click(sheet->tryAgainButton());
    EXPECT_TRUE(shows(sheet->connectingView()));
    ASSERT_TRUE(browser.waitForUrls(3));
    github.serve("/login/oauth/access_token", jsonAnswer(200, R"({"access_token": "gho_new"})"));
    gitHub.handleCallback("fendro://github-callback?code=abc&state=" + stateOfLastPage());
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(sheet->connectedView()); }, kDeadline));
    EXPECT_EQ(sheet->signedInLabel().get_text(), "Signed in as @ada");
    EXPECT_TRUE(gitStatus.connectedControls().get_visible());
    EXPECT_EQ(gitStatus.connectSheet(), sheet) << "the sheet stays open";
    screenshot(*sheet, "connect-sheet-connected.png");

    click(sheet->disconnectButton());
    EXPECT_TRUE(shows(sheet->notConnectedView()));
    EXPECT_FALSE(gitHub.isAuthenticated());
    EXPECT_EQ(gitStatus.connectSheet(), sheet) << "disconnecting does not close the sheet";
    EXPECT_TRUE(gitStatus.connectButton().get_visible());

    // "Done" closes the sheet and leaves the account signed in.
    github.serve("/login/oauth/access_token", jsonAnswer(200, R"({"access_token": "gho_3"})"));
    click(sheet->continueButton());
    ASSERT_TRUE(browser.waitForUrls(4));
    gitHub.handleCallback("fendro://github-callback?code=def&state=" + stateOfLastPage());
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(sheet->connectedView()); }, kDeadline));
    click(sheet->doneButton());
    EXPECT_EQ(gitStatus.connectSheet(), nullptr);
    EXPECT_TRUE(gitHub.isAuthenticated());
}
