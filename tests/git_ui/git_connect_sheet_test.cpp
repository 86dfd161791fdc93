// The connect sheet laid out in a real window, in each of its views: what each view shows
// fits the sheet's 400 by 350 inside its 32 of padding, a failure's message is shown whole
// (scrolling in its own area when it is very long), and every view can be closed.
#include "git_ui/git_connect_sheet.h"

#include <functional>
#include <optional>
#include <utility>

#include "git_ui_fixture.h"
#include "stand_in_browser.h"

using namespace vantry;
using namespace vantry::test;

namespace {

// Five cases each drive a fresh signed-out account into one state, open the sheet on it and
// measure the widgets its view must show. A case is plain data: a function that reaches the state,
// one that picks the view, one that lists the parts to measure, and for the failures the message
// expected. open() fills the sheet that surfaceSize() and boxOf() read, so it has to run before
// them. The loop ends each pass by dropping the sheet and then the account it refers to.
constexpr int sheetWidth = 400;
constexpr int sheetHeight = 350;
constexpr int padding = 32;

class GitConnectSheetTest : public GitUiTest {
  protected:
    // The sheet was built on a pointer to the parent and a reference to the account, so it goes
    // before both; the base class then drops the account.
    void TearDown() override {
        sheet.reset();
        parent.destroy();
        GitUiTest::TearDown();
    }

    GitConnectSheet& open(GitHubAuthManager& gitHub) {
        parent.set_default_size(800, 600);
        parent.present();
        sheet = std::make_unique<GitConnectSheet>(&parent, gitHub);
        sheet->present();
        // A mapped window may not have its size yet, so the wait is for both; a measurement taken
        // earlier could read zero.
        EXPECT_TRUE(runMainLoopUntil([&] { return sheet->get_mapped() && sheet->get_width(); }));
        return *sheet;
    }

    // The sheet's outer size, frame included.
    std::pair<int, int> surfaceSize() {
        auto surface = sheet->get_surface();
        return {surface->get_width(), surface->get_height()};
    }

    // The widget's box in the sheet's coordinates, once laid out.
    Gdk::Rectangle boxOf(Gtk::Widget& widget) {
        EXPECT_TRUE(runMainLoopUntil([&] { return widget.get_mapped() && widget.get_width(); }));
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(sheet->gobj()), &bounds));
        // The casts drop fractions: x 32.5 with width 100.5 is measured as running from 32 to 132.
        return Gdk::Rectangle(static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
                              static_cast<int>(bounds.size.width),
                              static_cast<int>(bounds.size.height));
    }

    Gtk::Window parent;
    std::unique_ptr<GitConnectSheet> sheet;
};

}  // namespace

// Each view laid out in the sheet: its parts lie inside the 32 of padding (the corner's
// close button in the padding itself), a failure's message is there whole, wrapped and
// centred, or, when very long, scrolls in its own area while both buttons stay in view.
TEST_F(GitConnectSheetTest, EachViewFitsTheSheetInsideItsPadding) {
    StandInBrowser browser;
    const std::string twoLines =
        "Network error: Could not connect to github.com: the connection was refused.";
    std::string veryLong;
    // Twelve sentences of 53 characters and a closing one of 8 make 644, and the distinct ending
    // shows up in the text comparison if the tail is cut.
    for (int i = 0; i < 12; ++i)
        veryLong += "The sign-in was refused for a reason told at length. ";
    veryLong += "The end.";

    // Percent-encodes the text so that its spaces and colons survive in a query: "error: Could"
    // becomes "error%3A%20Could". GLib allocates the result, so it is copied and then freed.
    auto escaped = [](const std::string& text) {
        gchar* value = g_uri_escape_string(text.c_str(), nullptr, FALSE);
        std::string result = value;
        g_free(value);
        return result;
    };
    struct Case {
        const char* name;
        std::function<void(GitHubAuthManager&)> reach;
        std::function<Gtk::Widget&(GitConnectSheet&)> view;
        std::function<std::vector<Gtk::Widget*>(GitConnectSheet&)> parts;
        // Left empty, the message checks are skipped and messageScrolls has no effect.
        std::optional<std::string> message{};
        bool messageScrolls = false;
    };
    auto fail = [&](const std::string& message) {
        return [&, message](GitHubAuthManager& gitHub) {
            gitHub.startOAuthFlow();
            // The state is dereferenced below, so it must hold a value; a failed assertion here
            // leaves only this function, not the test.
            ASSERT_TRUE(gitHub.pendingState());
            gitHub.handleCallback(
                "fendro://github-callback?error=access_denied&error_description=" +
                escaped(message) + "&state=" + *gitHub.pendingState());
        };
    };
    const Case cases[] = {
        {"not-connected", [](GitHubAuthManager&) {},
         [](GitConnectSheet& s) -> Gtk::Widget& { return s.notConnectedView(); },
         [](GitConnectSheet& s) { return std::vector<Gtk::Widget*>{&s.continueButton()}; }},
        {"connecting", [](GitHubAuthManager& gitHub) { gitHub.startOAuthFlow(); },
         [](GitConnectSheet& s) -> Gtk::Widget& { return s.connectingView(); },
         [](GitConnectSheet& s) { return std::vector<Gtk::Widget*>{&s.openAgainButton()}; }},
        {"connected",
         [&](GitHubAuthManager& gitHub) {
             // The token answer is in place before the callback that needs it; the sign-in
             // completes through the main loop, hence the wait at the end.
             github.serve("/login/oauth/access_token",
                          jsonAnswer(200, R"({"access_token": "gho_fits"})"));
             gitHub.startOAuthFlow();
             gitHub.handleCallback("fendro://github-callback?code=c&state=" +
                                   *gitHub.pendingState());
             ASSERT_TRUE(runMainLoopUntil([&] { return gitHub.isAuthenticated(); }));
         },
         [](GitConnectSheet& s) -> Gtk::Widget& { return s.connectedView(); },
         [](GitConnectSheet& s) {
             return std::vector<Gtk::Widget*>{&s.signedInLabel(), &s.doneButton(),
                                              &s.disconnectButton()};
         }},
        {"error", fail(twoLines), [](GitConnectSheet& s) -> Gtk::Widget& { return s.errorView(); },
         [](GitConnectSheet& s) {
             return std::vector<Gtk::Widget*>{&s.errorMessageArea(), &s.tryAgainButton(),
                                              &s.cancelButton()};
         },
         twoLines},
        {"error-very-long", fail(veryLong),
         [](GitConnectSheet& s) -> Gtk::Widget& { return s.errorView(); },
         [](GitConnectSheet& s) {
             return std::vector<Gtk::Widget*>{&s.errorMessageArea(), &s.tryAgainButton(),
                                              &s.cancelButton()};
         },
         veryLong, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass starts without a stored token, so the sign-in of the "connected" case cannot
        // carry over into the error cases after it.
        KeychainStore::clearGitHubToken();
        KeychainStore::resetCacheForTesting();
        auto& gitHub = openAccount(false);
        // The state is reached before the sheet exists, so this checks the view the sheet opens
        // with, not a switch between views.
        c.reach(gitHub);
        auto& view = open(gitHub);
        ASSERT_TRUE(c.view(view).get_visible());
        EXPECT_EQ(surfaceSize(), std::make_pair(sheetWidth, sheetHeight));

        // These are the sheet's own dimensions, matching the coordinates boxOf() returns, while
        // the surface also counts the frame. At 400 by 350 a part may extend to x 368 and y 318.
        const int width = view.get_width();
        const int height = view.get_height();
        for (auto* part : c.parts(view)) {
            const auto box = boxOf(*part);
            SCOPED_TRACE(G_OBJECT_TYPE_NAME(part->gobj()));
            EXPECT_GE(box.get_x(), padding);
            EXPECT_LE(box.get_x() + box.get_width(), width - padding);
            EXPECT_GE(box.get_y(), padding);
            EXPECT_LE(box.get_y() + box.get_height(), height - padding) << "inside the padding";
        }
        const auto close = boxOf(view.closeButton());
        EXPECT_GE(close.get_y(), 0);
        EXPECT_LE(close.get_x() + close.get_width(), width) << "the close button is in view";

        if (c.message) {
            auto& label = view.errorMessageLabel();
            EXPECT_EQ(label.get_text().raw(), *c.message) << "verbatim";
            EXPECT_EQ(label.get_ellipsize(), Pango::EllipsizeMode::NONE);
            EXPECT_TRUE(label.get_wrap());
            EXPECT_EQ(label.get_justify(), Gtk::Justification::CENTER);
            auto scroll = view.errorMessageArea().get_vadjustment();
            // Until the area is laid out the upper bound can be 0, and the short message's
            // comparison would then pass without measuring anything.
            ASSERT_TRUE(runMainLoopUntil([&] { return scroll->get_upper() > 0; }));
            if (c.messageScrolls) {
                // The upper bound is the height of the whole content and the page size the part in
                // view, so a larger upper bound means there is more to scroll to.
                EXPECT_GT(scroll->get_upper(), scroll->get_page_size())
                    << "the rest of the message scrolls";
            } else {
                EXPECT_LE(scroll->get_upper(), scroll->get_page_size()) << "the message is whole";
                EXPECT_GT(label.get_layout()->get_line_count(), 1) << "and wrapped";
            }
        }
        screenshot(view, std::string("connect-sheet-fits-") + c.name + ".png");
        sheet.reset();
        account.reset();
    }
}
