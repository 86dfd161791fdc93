// The canvas's views in real GTK widgets under Xvfb: what the error overlay, the address bar
// and the status bar show and do, and how the canvas view answers the app-wide commands,
// the Escape key and the inspector's hover reports. No project runs here.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <any>
#include <memory>

#include "canvas/canvas_view.h"
#include "canvas/element_overlay.h"
#include "canvas/error_overlay.h"
#include "canvas/preview_web_view.h"
#include "canvas/server_status_bar.h"
#include "canvas/url_bar.h"
#include "loopback_server.h"
#include "platform/app_notifications.h"
#include "platform/child_process.h"
#include "platform/debug_log.h"
#include "platform/login_shell.h"
#include "platform/process_group_registry.h"
#include "preview/canvas_state.h"
#include "project/dev_server.h"
#include "state/app_state.h"
#include "test_support.h"
#include "toolkit_test.h"
#include "x_input.h"

using namespace vantry;
using namespace std::chrono_literals;

namespace {

// Exercises the canvas's widgets by emitting their signals, posting app-wide notifications or
// sending real keys and clicks, then reads back labels, visibility and state. The earlier tests
// put one widget in a window, with callbacks that only count or record, or check the slide's
// arithmetic without a window. The later ones build a whole CanvasView on an AppState that has
// loaded no project. A test runs on the thread that owns the main loop, so it checks synchronous
// effects at once and pumps the loop for those that come later. Widgets are declared before the
// window that shows them, so the window lets go of them first.
class CanvasWidgetsTest : public test::StyledToolkitTest {
  protected:
    void SetUp() override { test::runMainLoopFor(1ms); }  // this thread is the main thread

    // Emitting the signal runs the connected handlers before it returns, so a test can check the
    // result on its next line. No pointer is involved, and the button's place on screen doesn't
    // matter.
    static void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
    // Used before checking that something did not appear: an absence gives no condition to wait
    // for, so the loop simply gets 50 ms in which a wrong update could show itself.
    static void settle() { test::runMainLoopFor(50ms); }

    static std::string text(const Gtk::Label& label) { return label.get_text().raw(); }
};

// A window around a widget, shown and painted before the test goes on.
class ShownWindow {
  public:
    // The child is only borrowed and must outlive this object. Waiting for a mapped child with a
    // width matters because the tests go on to read sizes, translate coordinates and rely on what
    // a widget does once it is on screen.
    explicit ShownWindow(Gtk::Widget& child) {
        window_.set_title("Canvas test");
        window_.set_default_size(1100, 720);
        window_.set_child(child);
        window_.present();
        test::runMainLoopUntil([&] { return child.get_mapped() && child.get_width() > 0; });
    }
    // The child belongs to the test, so it is taken out before the window is destroyed. Removing
    // it also unmaps it, which the command test relies on to see the canvas stop observing.
    ~ShownWindow() {
        window_.unset_child();
        window_.destroy();
    }
    Gtk::Window& window() { return window_; }

  private:
    Gtk::Window window_;
};

// Builds an inspector report without a page. Passing no source stands for an element whose place
// in the code is unknown; the fields not set here keep their defaults, and the component name is
// the same for each element.
ElementInfo element(const char* tag, ElementInfo::Rect rect, std::optional<SourceLocation> source) {
    ElementInfo info;
    info.tagName = tag;
    info.rect = rect;
    info.source = std::move(source);
    info.componentName = "Card";
    return info;
}

}  // namespace

TEST_F(CanvasWidgetsTest, ErrorOverlayOffersDetailsOnlyForLongTextsAndKeepsTheSummaryOpen) {
    int fixes = 0, reverts = 0, dismissals = 0;
    ErrorOverlay overlay([&] { ++fixes; }, [&] { ++reverts; }, [&] { ++dismissals; });
    ShownWindow shown(overlay);

    // Exactly 100 characters is the upper edge of a short text: the details button must stay
    // hidden here, while the 136 characters of the next error bring it out.
    overlay.setError(std::string(100, 'x'));
    EXPECT_FALSE(overlay.detailsButton().get_visible()) << "100 characters: no details";
    EXPECT_FALSE(overlay.detailsArea().get_visible());

    // The line that names the error comes second and has spaces around it. The summary must skip
    // "Building...", pick that line and trim it, while the details keep the text exactly as given.
    // The 90 trailing characters push the length past the limit for short texts.
    const std::string longError =
        "Building...\n  SyntaxError: Unexpected token  \n" + std::string(90, 'y');
    overlay.setError(longError);
    EXPECT_EQ(text(overlay.summaryLabel()), "SyntaxError: Unexpected token");
    EXPECT_EQ(overlay.summaryLabel().get_lines(), 2);
    ASSERT_TRUE(overlay.detailsButton().get_visible());
    EXPECT_EQ(text(overlay.detailsButtonLabel()), "Show Details");
    EXPECT_EQ(overlay.detailsButtonIcon().get_icon_name(), "pan-down-symbolic");

    click(overlay.detailsButton());
    EXPECT_TRUE(overlay.detailsArea().get_visible());
    EXPECT_EQ(text(overlay.detailsText()), longError) << "the whole text, summary line included";
    EXPECT_EQ(text(overlay.detailsButtonLabel()), "Hide Details");
    EXPECT_EQ(overlay.detailsButtonIcon().get_icon_name(), "pan-up-symbolic");
    // In GTK a line count of -1 means no limit, so unfolding the details also lets the summary run
    // to its full length. Folding them again brings the limit of two lines back.
    EXPECT_EQ(overlay.summaryLabel().get_lines(), -1);

    click(overlay.detailsButton());
    EXPECT_FALSE(overlay.detailsArea().get_visible());
    EXPECT_EQ(text(overlay.detailsButtonLabel()), "Show Details");
    EXPECT_EQ(overlay.summaryLabel().get_lines(), 2);

    // Unfolded, then a short text: the block goes, the summary stays unlimited.
    click(overlay.detailsButton());
    // A new text does not fold the overlay: the unfolded state outlives setError and only hides
    // its effect while the text is too short for details.
    overlay.setError("Error: short");
    EXPECT_FALSE(overlay.detailsButton().get_visible());
    EXPECT_FALSE(overlay.detailsArea().get_visible());
    EXPECT_EQ(overlay.summaryLabel().get_lines(), -1);

    // Shown anew, it starts folded.
    overlay.set_visible(false);
    overlay.set_visible(true);
    // The state itself is asked for here, because the text is still the short one and the details
    // area would be hidden whether the overlay was folded or not.
    EXPECT_FALSE(overlay.showDetails());
    EXPECT_EQ(overlay.summaryLabel().get_lines(), 2);

    // The error text is never read as markup.
    overlay.setError("Error: <b>not bold</b> & more");
    // Read as markup, the tags would be missing from the label's text and the bare ampersand would
    // be a parse error. Getting the same characters back shows that the text was set literally.
    EXPECT_EQ(text(overlay.summaryLabel()), "Error: <b>not bold</b> & more");

    // Revert is clicked twice and the others once, so the counts show that each click makes one
    // call and that a button still works after its first use. The callbacks do nothing but count,
    // which leaves the overlay's visibility to its owner.
    click(overlay.fixButton());
    click(overlay.revertButton());
    click(overlay.revertButton());
    click(overlay.closeButton());
    EXPECT_EQ(fixes, 1);
    EXPECT_EQ(reverts, 2);
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(overlay.get_visible()) << "the overlay never hides itself";
}

TEST_F(CanvasWidgetsTest, AddressBarFollowsThePreviewUntilClickedAndSubmitsItsTextUnchanged) {
    // Keeps each submission in order, so the later comparison with a one-element list proves both
    // the text and that Return submitted it just once.
    std::vector<std::string> submitted;
    URLBar bar([&](const std::string& text) { submitted.push_back(text); });
    ShownWindow shown(bar);

    bar.setCurrentURL("");
    EXPECT_EQ(bar.editedURL(), "") << "no page yet: the placeholder shows";
    EXPECT_EQ(bar.field().get_placeholder_text(), "Enter URL");
    bar.setCurrentURL("http://127.0.0.1:5173/about?tab=1#top");
    EXPECT_EQ(bar.editedURL(), "localhost:5173/about");

    // Focus by the keyboard does not start editing: the next navigation replaces the text.
    bar.field().grab_focus();
    bar.field().set_text("typed");
    bar.setCurrentURL("http://localhost:5173/next");
    EXPECT_EQ(bar.editedURL(), "localhost:5173/next");

    // A click does: navigation leaves the typed text alone until Return.
    bar.beginEditing();
    bar.field().set_text("localhost:5173/typed");
    bar.setCurrentURL("http://localhost:5173/elsewhere");
    EXPECT_EQ(bar.editedURL(), "localhost:5173/typed");
    g_signal_emit_by_name(bar.field().gobj(), "activate");  // Return
    // The callback gets the text as it stands in the field, without a scheme. Turning it into a
    // full address is left to the receiver.
    EXPECT_EQ(submitted, std::vector<std::string>{"localhost:5173/typed"});
    EXPECT_FALSE(bar.isEditing());
    EXPECT_FALSE(bar.field().has_focus()) << "Return gives up the focus";
    EXPECT_EQ(bar.editedURL(), "localhost:5173/typed") << "kept until the next address";
    bar.setCurrentURL("http://localhost:5173/after");
    EXPECT_EQ(bar.editedURL(), "localhost:5173/after");

    EXPECT_FALSE(bar.inspectBadge().get_visible());
    bar.setInspectMode(true);
    EXPECT_TRUE(bar.inspectBadge().get_visible());
    bar.setInspectMode(false);
    EXPECT_FALSE(bar.inspectBadge().get_visible());
}

TEST_F(CanvasWidgetsTest, StatusBarFollowsARealServerAndOffersThePortButtonOnAConflict) {
    test::TempDir folder;
    int restarts = 0;
    ServerStatusBar bar([&] { ++restarts; });
    ShownWindow shown(bar);

    EXPECT_EQ(text(bar.statusLabel()), "Server Stopped");
    EXPECT_TRUE(bar.statusDot().has_css_class("gray"));
    EXPECT_TRUE(bar.restartButton().get_visible());

    const int port = test::freeLoopbackPort();
    // Runs a shell line as the development server. The bar gets the server before start(), so what
    // it shows afterwards comes from following the server's changes, not from a state it found at
    // the start. The short probe interval keeps the waits brief.
    auto serve = [&](const std::string& line) {
        DevServer::Options options;
        options.probeInterval = 50ms;
        auto server = std::make_shared<DevServer>(folder.path().string(), line, port, options);
        bar.setServer(server);
        server->start();
        return server;
    };
    {
        // The command stays alive but never listens on the port, which holds the server in the
        // state between launched and ready for as long as the checks need it.
        auto server = serve("sleep 30");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return server->isRunning(); }));
        EXPECT_EQ(text(bar.statusLabel()), "Starting...");
        EXPECT_TRUE(bar.statusDot().has_css_class("orange"));
        EXPECT_FALSE(bar.errorLabel().get_visible());
        EXPECT_FALSE(bar.portButton().get_visible());
        click(bar.restartButton());
        EXPECT_EQ(restarts, 1) << "Restart Server goes to the canvas's action";
    }
    {
        // The message has 83 characters: 13 for "SyntaxError: " and 70 times "e". The bar keeps
        // the first 60, so 47 of the "e"s remain before the dots. Quoting makes the shell print
        // the text as one word, and the sleep after it keeps the process running, so the error
        // comes from the output and not from an exit.
        const std::string error = "SyntaxError: " + std::string(70, 'e');
        auto server = serve("echo " + LoginShell::quote(error) + " >&2; sleep 30");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return server->lastError().has_value(); }));
        EXPECT_EQ(text(bar.statusLabel()), "Server Error");
        EXPECT_TRUE(bar.statusDot().has_css_class("red"));
        EXPECT_FALSE(bar.statusDot().has_css_class("orange"));
        EXPECT_TRUE(bar.errorLabel().get_visible());
        EXPECT_EQ(text(bar.errorLabel()), error.substr(0, 60) + "...");
        EXPECT_FALSE(bar.portButton().get_visible());
    }
    {
        // Nothing needs to hold the port for this: the server recognises the conflict from the
        // line the command prints. The button names the port number, so the user can see what
        // would be ended.
        auto server =
            serve("echo 'Error: listen EADDRINUSE: address already in use' >&2; sleep 30");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return server->portConflict(); }));
        EXPECT_TRUE(bar.portButton().get_visible());
        EXPECT_EQ(text(bar.portButtonLabel()), "Kill process on port " + std::to_string(port));
        EXPECT_TRUE(bar.restartButton().get_visible());
    }
    {
        // A backend that stops on its own is said beside the front end's state, which it
        // leaves alone; one still running is not mentioned.
        auto server = serve("sleep 30");
        // The backend has a port of its own, apart from the front end's. Both backends below can
        // use it in turn, since neither command listens on it.
        const int backendPort = test::freeLoopbackPort();
        auto backend = std::make_shared<DevServer>(folder.path().string(), "sleep 30", backendPort);
        bar.setBackend(backend);
        backend->start();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return backend->isRunning(); }));
        EXPECT_FALSE(bar.backendLabel().get_visible());
        EXPECT_FALSE(ServerStatusBar::backendStopped(backend));

        auto crashing = std::make_shared<DevServer>(
            folder.path().string(), "echo 'Cannot find package express' >&2; exit 1", backendPort);
        // The bar is switched to the new backend before the old one is stopped. The label that
        // then appears can therefore only speak of the crash, not of the deliberate stop.
        bar.setBackend(crashing);
        backend->stop();
        crashing->start();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return bar.backendLabel().get_visible(); }));
        EXPECT_TRUE(ServerStatusBar::backendStopped(crashing));
        // The label gives the exit status and not the line the command printed. The front end's
        // own status must still read "Starting..." beside it.
        EXPECT_EQ(text(bar.backendLabel()),
                  "Backend stopped: The development server stopped (exit status 1).");
        EXPECT_EQ(text(bar.statusLabel()), "Starting...");
        bar.setBackend(nullptr);
        EXPECT_FALSE(bar.backendLabel().get_visible());
    }
    // Without a server the bar returns to the text it had when it was new. This also takes the
    // last server away from the bar before the wait below checks that no process group is left
    // behind.
    bar.setServer(nullptr);
    EXPECT_EQ(text(bar.statusLabel()), "Server Stopped");
    EXPECT_TRUE(test::runMainLoopUntil(
        [] { return ProcessGroupRegistry::shared().liveGroups().empty(); }, 20s));
}

// Progress runs from 0 to 1, and a larger value such as 3 is held at the target, so a late frame
// can't overshoot. At 0.5 a linear slide from x = 0 to x = 100 would stand at 50; the ease-out
// must be past that but not yet at 100.
TEST_F(CanvasWidgetsTest, TheHighlightSlidesWithAnEaseOut) {
    const ElementInfo::Rect from{0, 0, 10, 10};
    const ElementInfo::Rect to{100, 50, 200, 40};
    EXPECT_EQ(ElementOverlay::interpolate(from, to, 0), from);
    EXPECT_EQ(ElementOverlay::interpolate(from, to, 1), to);
    EXPECT_EQ(ElementOverlay::interpolate(from, to, 3), to);
    const auto half = ElementOverlay::interpolate(from, to, 0.5);
    EXPECT_GT(half.x, 50) << "ease-out covers more than half the way in half the time";
    EXPECT_LT(half.x, 100);
}

// The state is a member of the fixture, so it outlives the canvas that each test builds on it as a
// local variable. Googletest makes a new fixture object for each test, so nothing carries over
// between them.
class CanvasViewTest : public CanvasWidgetsTest {
  protected:
    AppState appState;
};

TEST_F(CanvasViewTest, CommandsReachTheCanvasOnceWhileItIsOnScreen) {
    CanvasView canvas(appState);
    AppNotification::toggleChat.post();
    EXPECT_FALSE(canvas.showChatPanel()) << "not on screen yet: no observers";

    {
        ShownWindow shown(canvas);
        ASSERT_TRUE(canvas.isObservingCommands());
        EXPECT_FALSE(canvas.chatColumn().get_reveal_child());
        // With no project loaded there is no configured address, and the canvas falls back to this
        // one.
        EXPECT_EQ(CanvasView::previewURL(appState.projectInfo()), "http://localhost:3000");

        AppNotification::toggleChat.post();
        EXPECT_TRUE(canvas.showChatPanel());
        EXPECT_TRUE(canvas.chatColumn().get_reveal_child());
        EXPECT_TRUE(canvas.toolbar().chatButton().get_active());
        // This command flips the panel too: it was opened by the toggle just above, so the same
        // state is closed from here and the toolbar's button must follow.
        AppNotification::showCommandInput.post();
        EXPECT_FALSE(canvas.showChatPanel());
        EXPECT_FALSE(canvas.toolbar().chatButton().get_active());

        // A selected element always opens the panel and replaces the waiting element.
        const auto card = element("div", {1, 2, 3, 4}, SourceLocation{"/p/src/Card.jsx", 8, 3});
        AppNotification::elementSelected.post(card);
        EXPECT_TRUE(canvas.showChatPanel());
        EXPECT_EQ(canvas.selectedElementContext(), card);
        auto other = card;
        other.tagName = "span";
        // The panel is already open when the second element arrives. A selection that toggled it
        // would close it here; it has to stay open and only swap the element.
        AppNotification::elementSelected.post(other);
        EXPECT_TRUE(canvas.showChatPanel());
        EXPECT_EQ(canvas.selectedElementContext(), other);
        // Changed files leave the canvas as it is.
        canvas.closeChatPanel();
        AppNotification::filesChanged.post();
        EXPECT_FALSE(canvas.showChatPanel());
        // Closing the panel does not drop the selected element, and neither does the notice about
        // changed files.
        EXPECT_EQ(canvas.selectedElementContext(), other);

        AppNotification::toggleInspect.post();
        EXPECT_TRUE(canvas.canvasState().inspectMode());
        EXPECT_TRUE(canvas.toolbar().inspectButton().get_active());
        EXPECT_TRUE(canvas.toolbar().urlBar().inspectBadge().get_visible());
        click(canvas.toolbar().inspectButton());
        EXPECT_FALSE(canvas.canvasState().inspectMode()) << "the button flips it back";

        // Off screen and back: one set of observers, so one toggle flips once.
        shown.window().set_visible(false);
        EXPECT_FALSE(canvas.isObservingCommands());
        // A command posted while the canvas is hidden is lost, not kept for later. That is why the
        // panel is still closed here and the single toggle after the return opens it.
        AppNotification::toggleChat.post();
        EXPECT_FALSE(canvas.showChatPanel());
        shown.window().set_visible(true);
        // The observers come back with the mapping, which may happen after set_visible returns.
        // Posting before this wait could send the command to nobody.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return canvas.get_mapped(); }));
        AppNotification::toggleChat.post();
        EXPECT_TRUE(canvas.showChatPanel());
    }
    // The window's destructor has taken the canvas out by now, and that unmapping alone must end
    // the observing.
    EXPECT_FALSE(canvas.isObservingCommands());
}

TEST_F(CanvasViewTest, EscapeLeavesInspectModeAndOnlyThen) {
    CanvasView canvas(appState);
    ShownWindow shown(canvas);
    // The keys go through the X server to whichever window has the focus, so the test window must
    // take it before the first key is sent.
    test::XInput input(canvas);
    input.focus();
    // The address field has the focus, so an Escape that is not consumed reaches it.
    canvas.toolbar().urlBar().field().grab_focus();

    canvas.canvasState().setInspectMode(true);
    input.key("Escape");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !canvas.canvasState().inspectMode(); }));

    // Escape with inspect mode off passes through; inspect mode stays off.
    input.key("Escape");
    EXPECT_FALSE(canvas.canvasState().inspectMode());
}

// The address bar inside the real canvas, with real pages and real keys: what the user
// typed stays while the canvas updates for other reasons (a hover), while the submitted
// address is loading, and when it fails to load; the field follows the preview again once
// the preview shows another address.
TEST_F(CanvasViewTest, TheAddressBarKeepsTypedTextUntilThePreviewShowsAnotherAddress) {
    test::LoopbackServer server;
    server.serve("/", {.body = "<!doctype html><title>first</title><h1>first</h1>"});
    // This request is received but left unanswered, which keeps the page in the loading stage for
    // as long as the test needs to look at the field.
    server.serve("/slow", {.hold = true});
    server.serve("/next", {.body = "<!doctype html><title>next</title><h1>next</h1>"});
    const std::string port = std::to_string(server.port());

    CanvasView canvas(appState);
    ShownWindow shown(canvas);
    shown.window().set_title("Canvas address test");
    auto& state = canvas.canvasState();
    auto& bar = canvas.toolbar().urlBar();
    // A web process starting on a busy machine takes its time.
    constexpr auto pageDeadline = 30s;
    // No project runs here, so the canvas keeps its preview paused; the test lets it load
    // pages of its own.
    canvas.previewWebView().resume();
    canvas.previewWebView().load(server.url("/"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state.currentURL() == server.url("/"); },
                                       pageDeadline));
    EXPECT_EQ(bar.editedURL(), "localhost:" + port + "/");

    test::XInput input(bar.field());
    input.focus();
    // A real click is needed because keyboard focus alone does not start editing. The wait is for
    // the bar to notice it, since the event arrives through the main loop.
    auto clickField = [&] {
        input.moveTo(bar.field(), 20, bar.field().get_height() / 2.0);
        input.click();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return bar.isEditing(); }));
    };
    // Selecting everything first makes the typed text replace the old address instead of being
    // added to it. The keys arrive one by one, so the test waits until the field holds the whole
    // text before it goes on.
    auto typeAddress = [&](const std::string& text) {
        input.key("ctrl+a");
        input.type(text);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return bar.editedURL() == text; }));
    };
    const auto hover = element("div", {10, 10, 20, 20}, std::nullopt);

    // Submitted, and loading: the text stays while the request is in flight and the canvas
    // updates for a hover.
    clickField();
    typeAddress("/slow");
    input.key("Return");
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return server.requestCount("/slow") == 1; }, pageDeadline));
    EXPECT_FALSE(bar.isEditing());
    // The reports are given to the state directly, without a page sending them. They make the
    // canvas update while the preview's address stays the same, and such an update must not be
    // taken for a navigation.
    state.handleElementHover(hover);
    state.setInspectMode(true);
    test::runMainLoopFor(200ms);
    EXPECT_EQ(bar.editedURL(), "/slow");
    EXPECT_EQ(state.currentURL(), server.url("/")) << "nothing has committed yet";

    // Focus by the keyboard starts no editing, yet typing is not undone by a hover either:
    // only another address replaces it.
    bar.field().grab_focus();
    typeAddress("typed by keyboard");
    // Leaving and hovering again, then switching inspect mode off, makes each call a real change,
    // so the canvas has reasons to update while the typed text is in the field.
    state.handleElementLeave();
    state.handleElementHover(hover);
    state.setInspectMode(false);
    test::runMainLoopFor(200ms);
    EXPECT_EQ(bar.editedURL(), "typed by keyboard");

    // An address that fails to load stays in the field.
    const std::string deadPort = std::to_string(test::freeLoopbackPort());
    // Nothing listens on this port, so the load fails before any page is committed. The preview's
    // address never changes, and the field has no new address to follow.
    clickField();
    typeAddress("127.0.0.1:" + deadPort + "/gone");
    input.key("Return");
    const std::string failure = "Provisional navigation failed: ";
    // The failure is looked for in the debug log, which is read again on each pass. Searching from
    // the end finds the latest failure, so one logged earlier, for instance for the abandoned slow
    // page, is not mistaken for this one; the port and path after it tie the entry to this load.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            const std::string log = test::readFile(DebugLogSink::shared().path());
            const auto line = log.rfind(failure);
            return line != std::string::npos &&
                   log.find(":" + deadPort + "/gone", line) != std::string::npos;
        },
        pageDeadline));
    state.handleElementHover(hover);
    test::runMainLoopFor(200ms);
    EXPECT_EQ(bar.editedURL(), "127.0.0.1:" + deadPort + "/gone");

    // The preview shows another address: the field follows it.
    canvas.previewWebView().load(server.url("/next"));
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return bar.editedURL() == "localhost:" + port + "/next"; }, pageDeadline));
}

TEST_F(CanvasViewTest, HoverShowsTheHighlightAndTheHintBelowTheElementWhileInspecting) {
    CanvasView canvas(appState);
    ShownWindow shown(canvas);
    auto& state = canvas.canvasState();

    const auto button =
        element("button", {100, 200, 50, 30}, SourceLocation{"/p/src/Button.tsx", 42, 7});
    // The hover is stored although inspect mode is off. Switching the mode on below must then show
    // the frame and the hint without a second report.
    state.handleElementHover(button);
    settle();
    EXPECT_FALSE(canvas.elementOverlay().get_visible()) << "inspect mode is off";
    EXPECT_FALSE(canvas.sourceHint().get_visible());

    state.setInspectMode(true);
    // The hint needs a width before its position can be measured, so the test waits for its layout
    // and not just for its visibility.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return canvas.sourceHint().get_width() > 0; }));
    EXPECT_TRUE(canvas.elementOverlay().get_visible());
    EXPECT_FALSE(canvas.elementOverlay().get_can_target()) << "clicks pass to the page";
    EXPECT_EQ(canvas.elementOverlay().shownRect(), button.rect);
    EXPECT_EQ(canvas.sourceHint().get_text(), "Button.tsx:42");
    // The hint's centre is measured, in the canvas area's coordinates, so the result does not
    // depend on how wide the text turns out in a given font.
    double centreX = 0, centreY = 0;
    ASSERT_TRUE(canvas.sourceHint().translate_coordinates(
        canvas.canvasArea(), canvas.sourceHint().get_width() / 2.0,
        canvas.sourceHint().get_height() / 2.0, centreX, centreY));
    // The element spans x from 100 to 150, so its middle is 125. Its lower edge is at 200 + 30 =
    // 230, and the hint's centre lies 20 below that, at 250. One pixel of tolerance covers the
    // rounding of half sizes.
    EXPECT_NEAR(centreX, 125, 1);
    EXPECT_NEAR(centreY, 250, 1);

    // Another element: the frame slides there in a tenth of a second.
    const auto next = element("p", {300, 100, 80, 20}, std::nullopt);
    state.handleElementHover(next);
    // Waiting for exact equality works because the slide ends on the target rectangle itself, not
    // on a value close to it. The limit of two seconds leaves room for a slow machine.
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return canvas.elementOverlay().shownRect() == next.rect; }, 2s));
    EXPECT_TRUE(canvas.elementOverlay().get_visible());
    EXPECT_FALSE(canvas.sourceHint().get_visible()) << "no source location, no hint";

    state.setInspectMode(false);
    EXPECT_FALSE(canvas.elementOverlay().get_visible());
    EXPECT_TRUE(state.hoveredElement().has_value()) << "still stored, just not shown";
    state.setInspectMode(true);
    EXPECT_TRUE(canvas.elementOverlay().get_visible());
    // The frame needs both inspect mode and a hovered element. The steps above took away the mode
    // and kept the element; this one takes away the element while the mode stays on.
    state.handleElementLeave();
    EXPECT_FALSE(canvas.elementOverlay().get_visible());
}
