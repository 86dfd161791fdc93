#include "preview/canvas_state.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_notifications.h"
#include "platform/main_queue.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Stands in for the preview's web view; `log` is shared with the test so that the order of
// page calls and state notifications can be checked together.
class FakePage : public PreviewPage, public PageScriptRunner {
  public:
    explicit FakePage(std::vector<std::string>& log) : log_(log) {}

    bool canGoBack() const override { return back; }
    bool canGoForward() const override { return forward; }
    std::optional<std::string> currentURL() const override { return url; }
    void loadURL(const std::string& address) override { log_.push_back("load " + address); }
    void goBack() override { log_.push_back("back"); }
    void goForward() override { log_.push_back("forward"); }
    void reload() override { log_.push_back("reload"); }
    void runScript(const std::string& js) override { log_.push_back("script " + js); }

    bool back = false;
    bool forward = false;
    std::optional<std::string> url;

  private:
    std::vector<std::string>& log_;
};

const std::string kSwitchOn =
    "script window.__vantrySetInspectMode && window.__vantrySetInspectMode(true)";
const std::string kSwitchOff =
    "script window.__vantrySetInspectMode && window.__vantrySetInspectMode(false)";

json report(const std::string& type, const std::string& tagName) {
    return {{"type", type},
            {"tagName", tagName},
            {"rect", {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}},
            {"componentName", "Card"},
            {"source", {{"file", "/app/src/Card.tsx"}, {"line", 8}, {"column", 5}}}};
}

class CanvasStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MainQueue::adoptCurrentThreadAsMain();
        changes = state->signalChanged().connect([this] { log.push_back("changed"); });
        selections = AppNotification::elementSelected.observe(
            [this](const ElementInfo& element) { selected.push_back(element); });
    }
    void TearDown() override {
        changes.disconnect();
        selections.disconnect();
    }

    void connectPage() {
        state->setWebView(page);
        state->elementMapper()->injectInspector(page);
        state->elementMapper()->setDelegate(state);
    }
    void settle() { test::runMainLoopFor(20ms); }

    std::vector<std::string> log;
    std::vector<ElementInfo> selected;
    std::shared_ptr<CanvasState> state = std::make_shared<CanvasState>();
    std::shared_ptr<FakePage> page = std::make_shared<FakePage>(log);
    sigc::connection changes;
    sigc::connection selections;
};

}  // namespace

TEST_F(CanvasStateTest, StartsEmptyAndReachesNobodyUntilTheViewConnectsIt) {
    EXPECT_FALSE(state->hoveredElement());
    EXPECT_FALSE(state->inspectMode());
    EXPECT_EQ(state->currentURL(), "");
    EXPECT_FALSE(state->canGoBack());
    EXPECT_FALSE(state->canGoForward());
    EXPECT_EQ(state->webView(), nullptr);
    ASSERT_NE(state->elementMapper(), nullptr);
    EXPECT_EQ(state->elementMapper()->delegate(), nullptr);
}

TEST_F(CanvasStateTest, NavigateLoadsTheResolvedAddressAndLeavesCurrentUrlToTheCommit) {
    state->navigate("localhost:5173");  // no web view yet: nothing, and no failure
    EXPECT_TRUE(log.empty());

    connectPage();
    page->url = "http://localhost:3000/";
    state->updateNavigationState();
    log.clear();

    state->navigate("/about");
    state->navigate("localhost:5173");
    state->navigate("https://example.test/x");
    state->navigate("local host");  // not a URL: nothing happens
    EXPECT_EQ(log, (std::vector<std::string>{"load http://localhost:3000/about",
                                             "load http://localhost:5173",
                                             "load https://example.test/x"}));
    EXPECT_EQ(state->currentURL(), "http://localhost:3000/");
}

TEST_F(CanvasStateTest, NavigationStateIsCopiedFieldByFieldAndKeptWithoutAWebView) {
    connectPage();
    page->back = true;
    page->url = "http://localhost:3000/a";
    state->updateNavigationState();
    EXPECT_TRUE(state->canGoBack());
    EXPECT_FALSE(state->canGoForward());
    EXPECT_EQ(state->currentURL(), "http://localhost:3000/a");
    EXPECT_EQ(log, (std::vector<std::string>(3, "changed")));  // one per assignment

    page->forward = true;
    page->url.reset();  // the web view has no address: the last one stays
    state->updateNavigationState();
    EXPECT_TRUE(state->canGoForward());
    EXPECT_EQ(state->currentURL(), "http://localhost:3000/a");

    page.reset();  // the web view went away
    state->updateNavigationState();
    EXPECT_FALSE(state->canGoBack());
    EXPECT_FALSE(state->canGoForward());
    EXPECT_EQ(state->currentURL(), "http://localhost:3000/a");
}

TEST_F(CanvasStateTest, EveryInspectAssignmentReachesThePageAfterObservers) {
    connectPage();
    state->setInspectMode(true);
    state->setInspectMode(true);  // unchanged, still sent
    state->toggleInspectMode();
    EXPECT_FALSE(state->inspectMode());
    EXPECT_FALSE(state->elementMapper()->inspectMode());
    EXPECT_EQ(log, (std::vector<std::string>{"changed", kSwitchOn, "changed", kSwitchOn, "changed",
                                             kSwitchOff}));
}

TEST_F(CanvasStateTest, AClickWhileInspectingEndsInspectingAndAnnouncesTheElement) {
    connectPage();
    state->setInspectMode(true);
    log.clear();

    state->elementMapper()->receiveScriptMessage(report("click", "button"));
    // A forged second click from the page, after the first but before it was handled.
    state->elementMapper()->receiveScriptMessage(report("click", "a"));
    settle();

    EXPECT_FALSE(state->inspectMode());
    EXPECT_EQ(log, (std::vector<std::string>{"changed", kSwitchOff}));
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], *InspectorMessage::parseElementInfo(report("click", "button")));
    EXPECT_EQ(selected[0].source, (SourceLocation{"/app/src/Card.tsx", 8, 5}));

    // Once off, clicks from the page open nothing.
    state->elementMapper()->receiveScriptMessage(report("click", "a"));
    settle();
    EXPECT_EQ(selected.size(), 1u);
}

TEST_F(CanvasStateTest, ADirectClickAnnouncesEachTime) {
    const auto element = *InspectorMessage::parseElementInfo(report("click", "p"));
    state->handleElementClick(element);
    state->handleElementClick(element);
    EXPECT_FALSE(state->inspectMode());
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[1], element);
}

TEST_F(CanvasStateTest, TheHoveredElementStaysUntilThePointerLeaves) {
    connectPage();
    state->elementMapper()->receiveScriptMessage(report("hover", "div"));  // not inspecting
    settle();
    EXPECT_FALSE(state->hoveredElement());

    state->setInspectMode(true);
    state->elementMapper()->receiveScriptMessage(report("hover", "div"));
    settle();
    ASSERT_TRUE(state->hoveredElement());
    EXPECT_EQ(state->hoveredElement()->tagName, "div");

    state->setInspectMode(false);
    EXPECT_TRUE(state->hoveredElement());

    state->elementMapper()->receiveScriptMessage(json{{"type", "leave"}});
    settle();
    EXPECT_FALSE(state->hoveredElement());
}
