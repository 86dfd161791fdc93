// The preview web view with real WebKitGTK pages, served by a loopback SoupServer inside the
// test on a port the OS picks: console capture, the inspector's messages from a page with
// fake React fibers, the retry of loads that failed on the network (and only those),
// navigation state, response logging, the native dialogs, and the settings that keep the
// preview contained.
#include "canvas/preview_web_view.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "loopback_server.h"
#include "platform/debug_log.h"
#include "platform/main_queue.h"
#include "test_support.h"
#include "x_input.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Upper bound for a wait, not a fixed delay: waitUntil returns as soon as its condition holds, so
// a generous value costs time only when a test fails. Waits that span several default retry delays
// pass 60s instead.
constexpr auto kDeadline = 30s;

using test::LoopbackServer;

// Sets just the body, so the other fields of the answer keep their defaults. Tests that need a
// status, headers or a held request build the answer themselves.
LoopbackServer::Answer page(const std::string& body) { return {.body = body}; }

// One console signal as received. The defaulted comparison checks both fields, which std::find and
// the whole-list EXPECT_EQ rely on.
struct ConsoleReport {
    std::string type;
    std::string message;
    bool operator==(const ConsoleReport&) const = default;
};

// Lets GoogleTest print a report readably when a comparison fails, including inside a vector.
std::ostream& operator<<(std::ostream& out, const ConsoleReport& report) {
    return out << "{" << report.type << ": " << report.message << "}";
}

// Owns one window and one view per test and records what the view's signals deliver. The recorded
// fields change only while the main loop runs, so a test has to pump it through waitUntil or a
// runMainLoopFor call before it reads them. makeView must come before load, evaluate or
// centreOfElement, because view_ is null until then.
class PreviewWebViewTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The file chooser records chosen files as recently used, under the program's name.
        g_set_prgname("vantry-preview-test");
        g_set_application_name("Vantry preview test");
        // The tests have no Gtk::Application to initialise the toolkit, so GTK is started by hand.
        // The gtkmm call after it sets up the C++ wrappers, which the dialog searches below need
        // for their dynamic_casts.
        gtk_init();
        Gtk::init_gtkmm_internals();
        // The suite's own thread runs the main loop in these tests, so it is the one registered as
        // the main thread.
        MainQueue::adoptCurrentThreadAsMain();
    }

    void SetUp() override {
        // The log file is shared by the tests of the process. Its size at this moment marks where
        // this test's lines begin, and logMessages cuts there, which requires that the file does
        // not shrink during the test.
        logStart_ = test::readFile(DebugLogSink::shared().path()).size();
        window_ = std::make_unique<Gtk::Window>();
        window_->set_title("preview-web-view-test-" + std::to_string(::getpid()));
        window_->set_decorated(false);
        window_->set_default_size(800, 600);
    }

    void TearDown() override {
        // The view goes before the window that holds it, which also ends the signal handlers that
        // capture this fixture. The short loop run at the end lets GTK work through what closing
        // the window queued.
        view_.reset();
        window_->hide();
        window_.reset();
        test::runMainLoopFor(50ms);
    }

    // Creates the view and connects the recorders before the window is presented and before a test
    // can load anything, so no early signal is missed. The returned reference is valid until
    // TearDown or another makeView call, which would replace the view.
    PreviewWebView& makeView(PreviewWebView::Options options = {}) {
        view_ = std::make_unique<PreviewWebView>(std::move(options));
        view_->signalConsoleMessage().connect(
            [this](const std::string& type, const std::string& message) {
                console_.push_back({type, message});
            });
        // Bodies must be valid JSON: this parse throws otherwise, so a malformed inspector message
        // does not pass unnoticed.
        view_->signalInspectorMessage().connect(
            [this](const std::string& body) { inspector_.push_back(json::parse(body)); });
        view_->signalLoadFinished().connect([this] { ++finishes_; });
        // Reads the state inside the handler, so seen_ holds what an observer could read at the
        // moment it was told, not what became true later.
        view_->signalNavigationChanged().connect([this] { seen_ = view_->navigationState(); });
        window_->set_child(*view_);
        window_->present();
        return *view_;
    }

    // Runs the main loop while it waits, which is what lets page callbacks and signals arrive. The
    // result says whether the condition held before the time-out, and callers must check it.
    static bool waitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = kDeadline) {
        return test::runMainLoopUntil(condition, timeout);
    }

    // Loads the address and waits until it finished loading.
    bool loadAndWait(const std::string& url) {
        const int before = finishes_;
        view_->load(url);
        return waitUntil([&] { return finishes_ > before && view_->navigationState().url == url; });
    }

    // Turns the callback of runScript into a plain return value by pumping the main loop until it
    // fires. A time-out is recorded as a test failure that names the script, and the caller then
    // gets a default result. It does not suit scripts that block on a dialog, since nothing would
    // answer the dialog meanwhile.
    PreviewWebView::ScriptResult evaluate(const std::string& js) {
        std::optional<PreviewWebView::ScriptResult> outcome;
        view_->runScript(js, [&](const PreviewWebView::ScriptResult& r) { outcome = r; });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); })) << js;
        return outcome.value_or(PreviewWebView::ScriptResult{});
    }

    // Polls a page expression until it gives the expected JSON text.
    bool waitForPageValue(const std::string& js, const std::string& expected) {
        // Declared outside the condition so that a failure shows the last value the page gave. The
        // condition calls evaluate, so one main loop wait runs inside another. The expected value
        // is JSON text: the page string blocked is written "\"blocked\"", quotes included, and a
        // script without a JSON result compares as "undefined".
        std::string last;
        const bool held = waitUntil([&] {
            last = evaluate(js).json.value_or("undefined");
            return last == expected;
        });
        EXPECT_EQ(last, expected) << js;
        return held;
    }

    // The centre of a page element in the view's coordinates, for the pointer.
    std::pair<double, double> centreOfElement(const std::string& id) {
        // The script returns a string that itself holds JSON, and the view encodes that string as
        // JSON again, hence the two parses below. A box at x 40, y 40, 300 wide and 100 high gives
        // the centre (190, 90). Without a result the fallback decodes to an empty object and the
        // centre is (0, 0). The id goes into the script unescaped, so it must not contain a quote.
        const auto text = evaluate("JSON.stringify(document.getElementById('" + id +
                                   "').getBoundingClientRect())")
                              .json.value_or("\"{}\"");
        const auto rect = json::parse(json::parse(text).get<std::string>());
        return {rect.value("x", 0.0) + rect.value("width", 0.0) / 2,
                rect.value("y", 0.0) + rect.value("height", 0.0) / 2};
    }

    // The messages written to the debug log since the test began (timestamps removed).
    std::vector<std::string> logMessages() const {
        // The file is read again on each call, so this can serve as a polling condition and sees
        // lines written since the last look.
        const std::string text = test::readFile(DebugLogSink::shared().path()).substr(logStart_);
        std::vector<std::string> messages;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            // The first "] " ends the timestamp, and later brackets belong to the message: "[time]
            // [WebView JS warn] careful" becomes "[WebView JS warn] careful". Lines without that
            // opening are skipped, such as the continuation of a message that spans several lines.
            const auto end = line.find("] ");
            if (line.starts_with("[") && end != std::string::npos) {
                messages.push_back(line.substr(end + 2));
            }
        }
        return messages;
    }

    // Matches at the start of the message once the timestamp is gone, and keeps the order of the
    // log, so callers can index the result or take its front.
    std::vector<std::string> logMessagesStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (auto& message : logMessages()) {
            if (message.starts_with(prefix)) found.push_back(message);
        }
        return found;
    }

    // Looks for an exact match of both fields anywhere in the list. The order of arrival does not
    // matter, which suits reports from frames and fetches that finish independently.
    bool hasConsole(const std::string& type, const std::string& message) const {
        return std::find(console_.begin(), console_.end(), ConsoleReport{type, message}) !=
               console_.end();
    }

    // Declared before view_, so that even without TearDown the view would be destroyed first.
    std::unique_ptr<Gtk::Window> window_;
    std::unique_ptr<PreviewWebView> view_;
    std::vector<ConsoleReport> console_;
    std::vector<json> inspector_;
    // Counts load-finished signals over the whole test. Most waits compare it with an earlier
    // value, while the pause test expects exact totals.
    int finishes_ = 0;
    PreviewWebView::NavigationState seen_;
    size_t logStart_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Console capture

TEST_F(PreviewWebViewTest, CapturesConsoleOfEveryFrameAndFailedFetches) {
    LoopbackServer server;
    // Nothing listens on this port, so the fetch fails on the network instead of getting an error
    // status. That exercises the second of the two fetch-error forms.
    const int closedPort = test::freeLoopbackPort();
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(closedPort) + "/api";
    server.serve("/frame", page("<script>console.error('from the frame')</script>"));
    server.serve("/", page(R"(<!doctype html><body><iframe src="/frame"></iframe><script>
        console.log("a", 1, {});
        console.warn("careful");
        console.info("not captured");
        console.debug("not captured");
        console.log({ toString() { throw new Error("boom"); } }, "after");
        window.pageGoesOn = true;
        fetch("/missing").then(r => { window.missingStatus = r.status; });
        fetch(")" + unreachable +
                           R"(").catch(e => { window.fetchRejected = e instanceof TypeError; });
        </script></body>)"));

    makeView();
    ASSERT_TRUE(loadAndWait(server.url("/")));
    // Six reports are due: the frame's error, two logs, the warning, and one fetch-error each for
    // the 404 and the refused connection. The fetches can end after the page has finished loading,
    // so the finish signal alone is not enough to wait for.
    ASSERT_TRUE(waitUntil([&] { return console_.size() >= 6; }))
        << ::testing::PrintToString(console_);

    EXPECT_TRUE(hasConsole("log", "a 1 [object Object]"));
    EXPECT_TRUE(hasConsole("warn", "careful"));
    EXPECT_TRUE(hasConsole("error", "from the frame"));
    // A throwing conversion does not break the page: the default text form stands in.
    EXPECT_TRUE(hasConsole("log", "[object Object] after"));
    EXPECT_TRUE(hasConsole("fetch-error", "Fetch /missing returned 404 Not Found"));
    // The wording after "failed: " comes from the browser engine, so the check asks only that some
    // reason follows.
    const auto failed = std::find_if(console_.begin(), console_.end(), [&](auto& report) {
        return report.type == "fetch-error" &&
               report.message.starts_with("Fetch " + unreachable + " failed: ") &&
               report.message.size() > ("Fetch " + unreachable + " failed: ").size();
    });
    EXPECT_NE(failed, console_.end()) << ::testing::PrintToString(console_);
    // The info and debug calls run before either fetch starts, so a report of them would have come
    // in ahead of the fetch errors awaited above.
    for (const auto& report : console_) EXPECT_NE(report.message, "not captured");

    // The page sees its own results unchanged.
    EXPECT_TRUE(waitForPageValue("window.pageGoesOn", "true"));
    // The wrapped fetch must still hand the page a normal response for the 404 and a real
    // TypeError for the refused connection.
    EXPECT_TRUE(waitForPageValue("window.missingStatus", "404"));
    EXPECT_TRUE(waitForPageValue("window.fetchRejected", "true"));

    // Console reports also go to the debug log, with their type in the prefix.
    const auto lines = logMessages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[WebView JS warn] careful"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[WebView JS log] a 1 [object Object]"),
              lines.end());
}

// The page's own console.log still runs with the same arguments whatever the arguments are,
// and reporting never throws into the page. The capture script is run over a recorder
// standing in for the browser's console.log.
TEST_F(PreviewWebViewTest, ConsoleWrapperAlwaysCallsThePagesOwnFunction) {
    LoopbackServer server;
    server.serve("/", page("<!doctype html><p>plain</p>"));
    makeView();
    ASSERT_TRUE(loadAndWait(server.url("/")));

    // Reads the script through the view's own lookup, so the test exercises the shipped text and
    // not a copy.
    const auto capture = PreviewWebView::readPageScript("vantry-console-capture.js");
    ASSERT_TRUE(capture.has_value());
    // The recorder has to be in place before the capture script runs again, because the script
    // wraps whatever console.log is at that moment. The closing "true" gives the evaluation a
    // plain value to return in place of the assigned function.
    ASSERT_FALSE(
        evaluate("window.calls = []; console.log = function () {"
                 "  window.calls.push(Array.prototype.slice.call(arguments).length); }; true")
            .error);
    ASSERT_FALSE(evaluate(*capture).error);

    // The first three arguments resist string conversion in different ways: a toString that
    // throws, an object with no toString at all, and a symbol, which throws when converted
    // implicitly. The recorder notes only how many arguments it got, so the two calls leave 4 and
    // 0.
    const auto outcome = evaluate(
        "console.log({ toString() { throw new Error('boom'); } }, Object.create(null),"
        "            Symbol('s'), 'x');"
        "console.log();"
        "JSON.stringify(window.calls)");
    EXPECT_FALSE(outcome.error) << outcome.error.value_or("");
    // The script returns text made by JSON.stringify, which is encoded once more on the way out,
    // hence the quotes inside the expected value.
    EXPECT_EQ(outcome.json.value_or(""), "\"[4,0]\"");
    EXPECT_TRUE(waitUntil([&] {
        return hasConsole("log", "[object Object] [object Object] Symbol(s) x");
    })) << ::testing::PrintToString(console_);
    // A call without arguments is still reported, as an empty message.
    EXPECT_TRUE(hasConsole("log", ""));
}

// Any script on a page can post to the handler; only the two text fields of a known type are
// taken.
TEST_F(PreviewWebViewTest, MalformedConsoleMessagesAreDropped) {
    LoopbackServer server;
    server.serve("/", page("<!doctype html><p>plain</p>"));
    makeView();
    ASSERT_TRUE(loadAndWait(server.url("/")));

    // Posts straight to the message handler, past the capture script. The first six have the wrong
    // shape: no object, an array, a missing or non-text message, a type that is a number, and a
    // type carrying a line break that could start a line of its own in the log. The last one is
    // valid and marks the end of the batch.
    evaluate(R"(
        const post = m => window.webkit.messageHandlers.consoleLog.postMessage(m);
        post("just text");
        post(["log", "x"]);
        post({ type: "log" });
        post({ type: "log", message: 5 });
        post({ type: 7, message: "x" });
        post({ type: "log\n[Forged] line", message: "x" });
        post({ type: "error", message: "kept" });
    )");
    ASSERT_TRUE(waitUntil([&] { return hasConsole("error", "kept"); }));
    // Leaves time for a late report before the whole list is compared. The comparison expects the
    // valid message alone, so any of the six getting through fails it.
    test::runMainLoopFor(200ms);
    EXPECT_EQ(console_, (std::vector<ConsoleReport>{{"error", "kept"}}));
    EXPECT_TRUE(logMessagesStartingWith("[Forged]").empty());
}

// ---------------------------------------------------------------------------------------------
// Inspector messages

TEST_F(PreviewWebViewTest, InspectorPostsHoverAndClickBodiesFromFakeReactFibers) {
    LoopbackServer server;
    server.serve("/", page(test::readFile(fs::path(VANTRY_TEST_FIXTURES) / "preview" /
                                          "fake_react_fibers.html")));
    makeView();
    ASSERT_TRUE(loadAndWait(server.url("/")));
    // The inspector script must have run in the page before the next line can call the function it
    // defines.
    EXPECT_TRUE(waitForPageValue("window.__vantryInjected === true", "true"));
    // Inspect mode is switched on inside the page, so this test depends on the page script and the
    // messages it posts, not on the canvas.
    ASSERT_FALSE(evaluate("window.__vantrySetInspectMode(true)").error);

    const auto hero = centreOfElement("hero");
    const auto link = centreOfElement("link");

    test::XInput pointer(*view_);
    ASSERT_TRUE(pointer.ready());
    // Returns a pointer into inspector_, which a later message can invalidate when the vector
    // grows. That is why the bodies are copied before the loop runs again. The null default for
    // "id" lets a body with a missing or null id be compared without a type error.
    auto messageFor = [&](const std::string& type, const std::string& id) -> const json* {
        for (const auto& body : inspector_) {
            if (body.value("type", "") == type && body.value("id", json()) == id) return &body;
        }
        return nullptr;
    };

    pointer.moveTo(*view_, hero.first, hero.second);
    ASSERT_TRUE(waitUntil([&] { return messageFor("hover", "hero") != nullptr; }))
        << json(inspector_).dump();
    const json heroBody = *messageFor("hover", "hero");
    EXPECT_EQ(heroBody["componentName"], "Hero");
    // Compares the whole object, so a missing or an extra key fails as well as a wrong value.
    EXPECT_EQ(heroBody["source"], (json{{"file", "/src/Hero.jsx"}, {"line", 12}, {"column", 5}}));
    EXPECT_EQ(heroBody["tagName"], "div");
    EXPECT_EQ(heroBody["className"], "hero banner");
    EXPECT_EQ(heroBody["text"], "Hero text");
    EXPECT_EQ(heroBody["rect"], (json{{"x", 40}, {"y", 40}, {"width", 300}, {"height", 100}}));

    // The hover is awaited before the click, which shows that the page has taken the pointer's new
    // position in and the press will land on the link.
    pointer.moveTo(*view_, link.first, link.second);
    ASSERT_TRUE(waitUntil([&] { return messageFor("hover", "link") != nullptr; }));
    pointer.click();
    ASSERT_TRUE(waitUntil([&] { return messageFor("click", "link") != nullptr; }))
        << json(inspector_).dump();
    const json linkBody = *messageFor("click", "link");
    EXPECT_EQ(linkBody["componentName"], "NavLink");
    EXPECT_EQ(linkBody["source"]["file"], "/src/NavLink.jsx");
    EXPECT_EQ(linkBody["attributes"]["data-testid"], "nav-link");

    // The click went to the inspector, not to the page's link.
    test::runMainLoopFor(300ms);
    // A navigation would have shown up within the wait above, either as a request at the server or
    // as a changed address.
    EXPECT_EQ(server.requestCount("/elsewhere"), 0);
    EXPECT_EQ(view_->navigationState().url, server.url("/"));
}

// ---------------------------------------------------------------------------------------------
// Loads that fail before they commit

TEST_F(PreviewWebViewTest, ServerThatComesUpLateIsPickedUp) {
    // The port is left unused at first so that connections to it are refused. The same number is
    // given to the server further down.
    const int port = test::freeLoopbackPort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    makeView();
    view_->load(url);

    // The server comes up only after the view has failed and retried at least twice.
    const auto failureCount = [&] {
        return logMessagesStartingWith("[WebView] Provisional navigation failed: ").size();
    };
    // The test calls load once, so a second failure in the log can come only from an automatic
    // retry. The longer limit leaves room for the default retry delay.
    ASSERT_TRUE(waitUntil([&] { return failureCount() >= 2; }, 60s));
    LoopbackServer server(port);
    server.serve("/", page("<!doctype html><script>console.log('late page')</script>"));
    ASSERT_TRUE(waitUntil([&] { return finishes_ > 0; }, 60s));
    EXPECT_TRUE(waitUntil([&] { return hasConsole("log", "late page"); }));
    EXPECT_EQ(view_->navigationState().url, url);

    const auto failures = logMessagesStartingWith("[WebView] Provisional navigation failed: ");
    EXPECT_GE(failures.size(), 2u);
    for (const auto& failure : failures) EXPECT_NE(failure.find(url), std::string::npos) << failure;
    const auto statuses = logMessagesStartingWith("[WebView HTTP] ");
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "[WebView HTTP] 200 - " + url),
              statuses.end());
}

// Only a failure to reach the server is retried: a load cancelled by a newer one, and an
// address WebKit refuses to load, are not loaded again; and a retry that is due when a
// newer navigation has begun gives way to it.
TEST_F(PreviewWebViewTest, RetriesOnlyNetworkFailuresAndNeverOverANewerNavigation) {
    LoopbackServer server;
    // A held request gets no answer, so its load stays uncommitted until something replaces it.
    server.serve("/slow", {.hold = true});
    server.serve("/newer", page("<!doctype html><p>newer</p>"));
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "/";
    makeView({.retryDelay = 300ms});
    // Five times the retry delay of 300ms, so a retry that should not happen has ample time to
    // show itself in the counts.
    const auto settle = [] { test::runMainLoopFor(1500ms); };

    {
        SCOPED_TRACE("cancelled by a newer navigation");
        view_->load(server.url("/slow"));
        // The request must have reached the server before the next load cancels it. Otherwise the
        // count of 1 checked below might still be 0.
        ASSERT_TRUE(waitUntil([&] { return server.requestCount("/slow") == 1; }));
        ASSERT_TRUE(loadAndWait(server.url("/newer")));
        settle();
        EXPECT_EQ(server.requestCount("/slow"), 1);
        EXPECT_EQ(view_->navigationState().url, server.url("/newer"));
    }
    {
        SCOPED_TRACE("an address WebKit cannot load");
        const std::string address = "vantry-unknown-scheme://page";
        view_->load(address);
        // Counts only failures that name this address, because the log also holds what the block
        // before it may have written.
        const auto failuresOf = [&] {
            size_t count = 0;
            for (const auto& failure :
                 logMessagesStartingWith("[WebView] Provisional navigation failed: ")) {
                if (failure.find(address) != std::string::npos) ++count;
            }
            return count;
        };
        ASSERT_TRUE(waitUntil([&] { return failuresOf() == 1; }));
        settle();
        // Still one failure after several retry delays means that no second attempt was made.
        EXPECT_EQ(failuresOf(), 1u);
    }
    {
        SCOPED_TRACE("a newer navigation while a retry is due");
        // Earlier blocks have logged failures of their own, so this block measures from a
        // baseline.
        const auto failuresBefore =
            logMessagesStartingWith("[WebView] Provisional navigation failed: ").size();
        view_->load(refused);
        ASSERT_TRUE(waitUntil([&] {
            return logMessagesStartingWith("[WebView] Provisional navigation failed: ").size() >
                   failuresBefore;
        }));
        const int newerRequests = server.requestCount("/newer");
        // Starts inside the 300ms before the retry falls due. If the retry ran anyway, it would
        // log another failure for the refused address, or replace the newer page. The checks below
        // therefore expect exactly one more failure and one more request.
        ASSERT_TRUE(loadAndWait(server.url("/newer")));
        settle();
        EXPECT_EQ(view_->navigationState().url, server.url("/newer"));
        EXPECT_EQ(server.requestCount("/newer"), newerRequests + 1);
        EXPECT_EQ(logMessagesStartingWith("[WebView] Provisional navigation failed: ").size(),
                  failuresBefore + 1);
    }
}

// A load that gets no answer at all is stopped after the time-out and retried like a refused
// one.
TEST_F(PreviewWebViewTest, LoadWithoutAnswerTimesOutAndIsRetried) {
    LoopbackServer server;
    server.serve("/", {.hold = true});
    // With these values the first attempt is given up after about 500ms and the second request
    // follows some 100ms later, well inside the deadline.
    makeView({.retryDelay = 100ms, .loadTimeout = 500ms});
    view_->load(server.url("/"));
    // The server never answers, so a second request shows that the view gave up on the first one
    // and tried again.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/") >= 2; }));
    const auto failures = logMessagesStartingWith("[WebView] Provisional navigation failed: ");
    ASSERT_FALSE(failures.empty());
    EXPECT_NE(failures.front().find("timed out"), std::string::npos) << failures.front();
}

// Paused, the preview starts no load: what is asked for waits, a retry that was due waits
// too, and the page gives way to the placeholder. Resumed, it runs what waited, or reloads
// the page it had.
TEST_F(PreviewWebViewTest, APausedPreviewLoadsNothingUntilResumed) {
    LoopbackServer server;
    server.serve("/first", page("<!doctype html><p>first</p>"));
    server.serve("/second", page("<!doctype html><p>second</p>"));
    // A retry long enough away that the pause below comes before it.
    auto& view = makeView({.retryDelay = 2s});
    // A paused view reports an empty address and no loading, whatever it showed before or has
    // waiting.
    const auto paused = [&] {
        return view.isPaused() && view.placeholder().get_visible() &&
               view.navigationState().url.empty() && !view.navigationState().isLoading;
    };
    {
        SCOPED_TRACE("asked for while paused");
        // Pausing comes before the first load, so there is no page yet. The reload and goBack
        // calls that follow must not displace the address that waits.
        view.pause();
        view.load(server.url("/second"));
        view.load(server.url("/first"));  // the latest wins
        view.reload();
        view.goBack();
        EXPECT_TRUE(paused());
        view.resume();
        EXPECT_FALSE(view.placeholder().get_visible());
        // The blocks share one view and its finish count, so they depend on their order: each adds
        // exactly one load, bringing the total to 1, 2 and then 3.
        ASSERT_TRUE(waitUntil([&] { return finishes_ == 1; }));
        EXPECT_EQ(view.navigationState().url, server.url("/first"));
        EXPECT_EQ(server.requestCount("/first"), 1);
        EXPECT_EQ(server.requestCount("/second"), 0);
    }
    {
        SCOPED_TRACE("a page on screen");
        view.pause();
        EXPECT_TRUE(view.placeholder().get_visible());
        // Asking for a reload while paused and resuming with a page to restore both call for a
        // load. They must merge into one, so the server's count goes from 1 to 2 and not to 3.
        view.reload();
        view.resume();
        ASSERT_TRUE(waitUntil([&] { return finishes_ == 2; }));
        EXPECT_EQ(server.requestCount("/first"), 2) << "reloaded once, at resume";
    }
    {
        SCOPED_TRACE("a retry that was due");
        const int port = test::freeLoopbackPort();
        const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
        const auto failures = [&] {
            return logMessagesStartingWith("[WebView] Provisional navigation failed: ").size();
        };
        const auto before = failures();
        view.load(address);
        // Once the failure is logged, the retry is due in 2s, and the pause right after it comes
        // first.
        ASSERT_TRUE(waitUntil([&] { return failures() > before; }));
        view.pause();
        EXPECT_FALSE(view.navigationState().isLoading);
        // The server starts only after the pause, so a request it counts was made by the view
        // after its failed first attempt.
        LoopbackServer late(port);
        late.serve("/", page("<!doctype html><p>late</p>"));
        EXPECT_EQ(late.requestCount("/"), 0);
        view.resume();
        ASSERT_TRUE(waitUntil([&] { return finishes_ == 3; }));
        EXPECT_EQ(view.navigationState().url, address);
        EXPECT_EQ(late.requestCount("/"), 1) << "asked for once, after resume";
    }
}

// ---------------------------------------------------------------------------------------------
// Navigation state

TEST_F(PreviewWebViewTest, BackAndForwardStatesFollowTheHistory) {
    LoopbackServer server;
    for (const char* path : {"/one", "/two", "/three"}) {
        server.serve(path, page(std::string("<!doctype html><title>") + path + "</title>"));
    }
    makeView();
    EXPECT_EQ(view_->navigationState().url, "");
    EXPECT_FALSE(view_->navigationState().canGoBack);

    // One navigation and the state expected once it has finished.
    struct Step {
        std::function<void()> act;
        std::string url;
        bool canGoBack;
        bool canGoForward;
    };
    // Each step starts from the history the one before it left, so the order matters. After the
    // two steps back and one forward the view is at /two with /three ahead. The reload keeps that
    // position. The last load, of /one, drops /three and appends, leaving /one, /two, /one: it can
    // go back but not forward.
    const std::vector<Step> steps = {
        {[&] { view_->load(server.url("/one")); }, server.url("/one"), false, false},
        {[&] { view_->load(server.url("/two")); }, server.url("/two"), true, false},
        {[&] { view_->load(server.url("/three")); }, server.url("/three"), true, false},
        {[&] { view_->goBack(); }, server.url("/two"), true, true},
        {[&] { view_->goBack(); }, server.url("/one"), false, true},
        {[&] { view_->goForward(); }, server.url("/two"), true, true},
        {[&] { view_->reload(); }, server.url("/two"), true, true},
        {[&] { view_->load(server.url("/one")); }, server.url("/one"), true, false},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        // History moves and reloads raise the finish signal too, so the same wait serves all
        // steps.
        const int before = finishes_;
        steps[i].act();
        ASSERT_TRUE(waitUntil([&] { return finishes_ > before; }));
        const auto state = view_->navigationState();
        EXPECT_EQ(state.url, steps[i].url);
        EXPECT_EQ(state.canGoBack, steps[i].canGoBack);
        EXPECT_EQ(state.canGoForward, steps[i].canGoForward);
        EXPECT_FALSE(state.isLoading);
        // Observers were told about the state they can now read.
        EXPECT_TRUE(waitUntil([&] {
            // Polled, because the last change signal may arrive after the finish signal that ended
            // the wait above.
            return seen_.url == state.url && seen_.canGoBack == state.canGoBack &&
                   seen_.canGoForward == state.canGoForward && !seen_.isLoading;
        }));
    }

    // An in-page address change (a client-side router) is reported too.
    evaluate("history.pushState({}, '', '/routed')");
    // pushState changes the address without a load, so there is no finish to wait for and the test
    // watches the change signal instead.
    EXPECT_TRUE(waitUntil([&] { return seen_.url == server.url("/routed"); }));
}

// ---------------------------------------------------------------------------------------------
// Response logging

TEST_F(PreviewWebViewTest, LogsStatusesForbiddenHeadersAndCookieNamesButNoCookieValues) {
    LoopbackServer server;
    // A path of 121 characters makes the address longer than the 80 that the status line keeps.
    const std::string longPath = "/" + std::string(120, 'p');
    // The 403 triggers the extra header line, and the cookie gives the log a value that it must
    // leave out.
    server.serve("/forbidden", {.status = 403,
                                .body = "no",
                                .headers = {{"Set-Cookie", "session=sup3rs3cr3t; Path=/"},
                                            {"X-Reason", "locked"}}});
    server.serve(longPath, page("<!doctype html><p>long</p>"));
    makeView();

    ASSERT_TRUE(loadAndWait(server.url("/forbidden")));
    // The cookie line can come after the load has finished, so it is awaited separately. Waiting
    // here also keeps the lines of the two loads from mixing.
    ASSERT_TRUE(waitUntil(
        [&] { return !logMessagesStartingWith("[WebView] Cookies after load: ").empty(); }));
    ASSERT_TRUE(loadAndWait(server.url(longPath)));
    ASSERT_TRUE(waitUntil(
        [&] { return logMessagesStartingWith("[WebView] Cookies after load: ").size() == 2; }));

    const auto statuses = logMessagesStartingWith("[WebView HTTP] ");
    // The forbidden page writes two lines, its status and its headers, and the long one writes a
    // single status line.
    ASSERT_EQ(statuses.size(), 3u) << ::testing::PrintToString(statuses);
    EXPECT_EQ(statuses[0], "[WebView HTTP] 403 - " + server.url("/forbidden"));
    EXPECT_TRUE(statuses[1].starts_with("[WebView HTTP] 403 Forbidden! Headers: ")) << statuses[1];
    EXPECT_NE(statuses[1].find("[X-Reason: locked]"), std::string::npos) << statuses[1];
    EXPECT_EQ(statuses[2], "[WebView HTTP] 200 - " + server.url(longPath).substr(0, 80));

    for (const auto& cookies : logMessagesStartingWith("[WebView] Cookies after load: ")) {
        // The second page sets no cookie, but the first one's cookie applies to the path "/" and
        // is still stored, so both lines name it.
        EXPECT_EQ(cookies, "[WebView] Cookies after load: [\"session\"]");
    }
    // Searches everything the test logged, because the Set-Cookie header could expose the value in
    // the line of headers as well as in the cookie line.
    for (const auto& message : logMessages()) {
        EXPECT_EQ(message.find("sup3rs3cr3t"), std::string::npos) << message;
    }
    // The cookie went to the persistent store under the data folder.
    EXPECT_TRUE(fs::is_directory(PreviewWebView::websiteDataDirectory()));
    // The test needs XDG_DATA_HOME in its environment, since a path cannot be built from the null
    // that getenv gives for an unset variable.
    EXPECT_EQ(PreviewWebView::websiteDataDirectory().parent_path(),
              fs::path(std::getenv("XDG_DATA_HOME")) / "Vantry");
}

TEST_F(PreviewWebViewTest, NonHttpResponsesWriteNoStatusLine) {
    test::TempDir folder;
    test::writeFile(folder / "page.html", "<!doctype html><p>local</p>");
    makeView();
    ASSERT_TRUE(loadAndWait("file://" + (folder / "page.html").string()));
    // The cookie line is written for local pages too and marks the end of the load's logging,
    // which gives the missing status line its meaning.
    ASSERT_TRUE(waitUntil(
        [&] { return !logMessagesStartingWith("[WebView] Cookies after load: ").empty(); }));
    EXPECT_TRUE(logMessagesStartingWith("[WebView HTTP] ").empty());
}

// ---------------------------------------------------------------------------------------------
// Dialogs

Gtk::MessageDialog* openMessageDialog() {
    // The list of toplevels can include hidden windows, so a dialog counts only while it is
    // visible. Returns null when there is none, which lets callers poll for one opening or
    // closing. The caller does not own the result.
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window);
        if (dialog && dialog->get_visible()) return dialog;
    }
    return nullptr;
}

// Searches depth first, the widget itself included, because the prompt's entry is nested somewhere
// below the dialog. Returns the first entry found, or null.
Gtk::Entry* findEntry(Gtk::Widget& widget) {
    if (auto* entry = dynamic_cast<Gtk::Entry*>(&widget)) return entry;
    for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* entry = findEntry(*child)) return entry;
    }
    return nullptr;
}

TEST_F(PreviewWebViewTest, PageDialogsAreAnsweredByNativePanels) {
    LoopbackServer server;
    server.serve("/", page("<!doctype html><p>dialogs</p>"));
    makeView();
    ASSERT_TRUE(loadAndWait(server.url("/")));

    // One script, the dialog it should open, how the test answers and what the script should then
    // return.
    struct Case {
        std::string script;
        std::string message;
        // No value leaves the prompt's default text alone, while an empty string clears it. With
        // the default 'Ada', OK therefore gives "Ada" in the first case and "" in the second.
        std::optional<std::string> typed;  // replaces the prompt's text
        Gtk::ResponseType answer;
        // A cancelled prompt returns null, which is JSON text here. An alert returns undefined,
        // which has no JSON form and so is an empty optional.
        std::optional<std::string> result;  // JSON; none for undefined
        std::vector<std::string> buttons;
    };
    const std::vector<Case> cases = {
        {"alert('Hello')", "Hello", {}, Gtk::ResponseType::OK, {}, {"OK"}},
        {"confirm('Sure?')", "Sure?", {}, Gtk::ResponseType::OK, "true", {"OK", "Cancel"}},
        {"confirm('Sure?')", "Sure?", {}, Gtk::ResponseType::CANCEL, "false", {"OK", "Cancel"}},
        {"confirm('Sure?')",
         "Sure?",
         {},
         Gtk::ResponseType::DELETE_EVENT,
         "false",
         {"OK", "Cancel"}},
        {"prompt('Name?', 'Ada')", "Name?", {}, Gtk::ResponseType::OK, "\"Ada\"", {"OK", "Cancel"}},
        {"prompt('Name?', 'Ada')", "Name?", "", Gtk::ResponseType::OK, "\"\"", {"OK", "Cancel"}},
        {"prompt('Name?')", "Name?", "Grace", Gtk::ResponseType::OK, "\"Grace\"", {"OK", "Cancel"}},
        {"prompt('Name?', 'Ada')",
         "Name?",
         {},
         Gtk::ResponseType::CANCEL,
         "null",
         {"OK", "Cancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script + " answered " + std::to_string(int(c.answer)));
        std::optional<PreviewWebView::ScriptResult> outcome;
        // Calls runScript directly because the script blocks until the dialog is answered. The
        // evaluate helper would wait for a result that the code below has yet to bring about.
        view_->runScript(c.script, [&](const PreviewWebView::ScriptResult& r) { outcome = r; });
        Gtk::MessageDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = openMessageDialog()) != nullptr; }));
        EXPECT_EQ(std::string(dialog->property_text().get_value()), c.message);
        EXPECT_TRUE(dialog->get_modal());
        EXPECT_EQ(dialog->get_transient_for(), window_.get());
        std::vector<std::string> buttons;
        // Asks for the buttons by response in a fixed order, so the comparison does not depend on
        // the dialog's layout. A response without a button is skipped, which leaves just "OK" for
        // an alert.
        for (Gtk::ResponseType response : {Gtk::ResponseType::OK, Gtk::ResponseType::CANCEL}) {
            if (auto* button =
                    dynamic_cast<Gtk::Button*>(dialog->get_widget_for_response(response))) {
                buttons.push_back(button->get_label());
            }
        }
        EXPECT_EQ(buttons, c.buttons);
        // The page waits for the answer.
        test::runMainLoopFor(100ms);
        EXPECT_FALSE(outcome.has_value());
        if (c.typed) {
            Gtk::Entry* entry = findEntry(*dialog);
            ASSERT_NE(entry, nullptr);
            entry->set_text(*c.typed);
        }
        // Sends the response that a button, or closing the window for DELETE_EVENT, would send.
        // Any text has to be set before this, as the answer is taken from the entry.
        dialog->response(c.answer);
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        EXPECT_FALSE(outcome->error) << outcome->error.value_or("");
        EXPECT_EQ(outcome->json, c.result);
        // The old dialog must be gone before the next case, or the search would find it again in
        // place of the new one.
        EXPECT_TRUE(waitUntil([&] { return openMessageDialog() == nullptr; }));
    }
}

// Finds a visible dialog that also implements the file chooser interface, which tells it from the
// message dialogs. The cast goes from the window sideways to that interface, so it depends on the
// object's real type. Returns null when no chooser is open.
Gtk::Dialog* openFileChooser() {
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        auto* dialog = dynamic_cast<Gtk::Dialog*>(window);
        if (dialog && dialog->get_visible() && dynamic_cast<Gtk::FileChooser*>(window)) {
            return dialog;
        }
    }
    return nullptr;
}

// A click on a file input opens a native chooser; what it hands over reaches the page, and
// closing it any other way leaves the input empty.
TEST_F(PreviewWebViewTest, FileInputsUseANativeChooser) {
    test::TempDir folder;
    test::writeFile(folder / "picked.txt", "contents");
    LoopbackServer server;
    // The page records what happened in window.picked: null at first, the chosen names after a
    // change event, or "cancelled" after a cancel event. The fixed position and size give the
    // pointer a definite target.
    server.serve("/", page(R"(<!doctype html>
        <input type="file" id="file" style="position:absolute;left:40px;top:40px;width:300px;height:60px">
        <script>
        const input = document.getElementById("file");
        window.picked = null;
        input.addEventListener("change", () => {
            window.picked = Array.from(input.files).map(f => f.name).join(",");
        });
        input.addEventListener("cancel", () => { window.picked = "cancelled"; });
        </script>)"));
    makeView();
    ASSERT_TRUE(loadAndWait(server.url("/")));
    test::XInput pointer(*view_);
    ASSERT_TRUE(pointer.ready());
    const auto input = centreOfElement("file");

    {
        SCOPED_TRACE("cancelled");
        // A real click is used because browsers open a file chooser only in response to a user's
        // action, which a scripted click does not count as.
        pointer.moveTo(*view_, input.first, input.second);
        pointer.click();
        Gtk::Dialog* chooser = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (chooser = openFileChooser()) != nullptr; }));
        chooser->response(Gtk::ResponseType::CANCEL);
        EXPECT_TRUE(waitForPageValue("window.picked", "\"cancelled\""));
        EXPECT_EQ(evaluate("document.getElementById('file').files.length").json, "0");
    }
    {
        SCOPED_TRACE("a file chosen");
        // The first chooser has to be gone, or the search below could return it instead of the one
        // this click opens. The pointer still rests on the input from the block above, so it is
        // not moved again.
        ASSERT_TRUE(waitUntil([&] { return openFileChooser() == nullptr; }));
        pointer.click();
        Gtk::Dialog* chooser = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (chooser = openFileChooser()) != nullptr; }));
        auto* files = dynamic_cast<Gtk::FileChooser*>(chooser);
        files->set_file(Gio::File::create_for_path((folder / "picked.txt").string()));
        // The chooser selects the file once it has read the folder.
        ASSERT_TRUE(waitUntil([&] {
            // The list can be null or empty while the folder is being read. Accepting before it
            // holds the file would hand the page nothing.
            auto chosen = files->get_files();
            return chosen && chosen->get_n_items() == 1;
        }));
        chooser->response(Gtk::ResponseType::ACCEPT);
        // The page is given the file's name without its folder.
        EXPECT_TRUE(waitForPageValue("window.picked", "\"picked.txt\""));
    }
}

// ---------------------------------------------------------------------------------------------
// What the preview keeps contained

TEST_F(PreviewWebViewTest, FixedUserAgentAndNoNewWindows) {
    LoopbackServer server;
    server.serve("/", page("<!doctype html><p>agent</p>"));
    makeView();
    ASSERT_TRUE(loadAndWait(server.url("/")));

    // Checks the agent in both places where a site can read it: the header of the latest request
    // and the script property.
    EXPECT_EQ(server.requests().back().header("user-agent"), PreviewWebView::userAgent);
    EXPECT_EQ(evaluate("navigator.userAgent").json, json(PreviewWebView::userAgent).dump());

    // The list already contains the test's own window, so the check compares counts and does not
    // expect zero.
    const size_t windowsBefore = Gtk::Window::list_toplevels().size();
    EXPECT_EQ(evaluate("window.open('/', '_blank') === null").json, "true");
    // Gives a window that opens with a delay time to appear before the count is taken again.
    test::runMainLoopFor(300ms);
    EXPECT_EQ(Gtk::Window::list_toplevels().size(), windowsBefore);
}

// A file page (say, from a cloned repository) cannot read other local files.
TEST_F(PreviewWebViewTest, FilePagesCannotReadOtherLocalFiles) {
    test::TempDir folder;
    test::writeFile(folder / "secret.txt", "local secret");
    // The request names a file in the page's own folder, the closest one it could ask for. The
    // outcome starts as "pending", and a refusal ends in "blocked" whether it comes as an error
    // event or as an exception. A successful read or a request that never ends leaves another
    // text, so the wait below fails on both.
    test::writeFile(folder / "page.html", R"(<!doctype html><script>
        window.outcome = "pending";
        try {
            const request = new XMLHttpRequest();
            request.open("GET", "secret.txt");
            request.onload = () => { window.outcome = "read: " + request.responseText; };
            request.onerror = () => { window.outcome = "blocked"; };
            request.send();
        } catch (e) {
            window.outcome = "blocked";
        }
        </script>)");
    makeView();
    ASSERT_TRUE(loadAndWait("file://" + (folder / "page.html").string()));
    EXPECT_TRUE(waitForPageValue("window.outcome", "\"blocked\""));
}

}  // namespace
