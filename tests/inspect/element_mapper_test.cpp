/*
 * Checks both directions of traffic through an ElementMapper: page messages that become delegate
 * calls, and the inspect switch and inspector script that go out to the page. A test hands JSON
 * bodies to receiveScriptMessage, turns the main loop so queued deliveries run, then compares the
 * strings the recording delegate kept. The recording page does the same for outgoing scripts.
 * Because deliveries are queued, an expectation about events means little until settle() has run.
 */
#include "inspect/element_mapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/main_queue.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Stands in for the preview's page: keeps what it was asked to run, and fails evaluations
// with `failure` when one is set.
class RecordingPage : public PageScriptRunner {
  public:
    void runScript(const std::string& js) override { scripts.push_back(js); }
    void runScriptReportingError(const std::string& js, ErrorHandler onError) override {
        scripts.push_back(js);
        // The error is posted, not handed over at once, so it arrives in a later turn of the main
        // loop. It is copied into the task, so changing `failure` afterwards does not alter it.
        if (failure) MainQueue::post([onError, error = *failure] { onError(error); });
    }

    std::vector<std::string> scripts;
    std::optional<std::string> failure;
};

class RecordingDelegate : public ElementMapperDelegate {
  public:
    void handleElementHover(const ElementInfo& element) override {
        events.push_back("hover " + element.tagName);
    }
    void handleElementClick(const ElementInfo& element) override {
        events.push_back("click " + element.tagName);
    }
    void handleElementLeave() override { events.push_back("leave"); }

    std::vector<std::string> events;
};

// A complete report; the tag name ends up in the recorded event, so a test can tell which report
// got through.
json report(const std::string& type, const std::string& tagName = "div") {
    return {{"type", type},
            {"tagName", tagName},
            {"rect", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}}};
}

class ElementMapperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Makes the test's thread the main one before anything is posted, so that settle() can run
        // the queue from here.
        MainQueue::adoptCurrentThreadAsMain();
        mapper->setDelegate(delegate);
    }

    // Lets queued deliveries run.
    void settle() { test::runMainLoopFor(20ms); }

    std::shared_ptr<ElementMapper> mapper = ElementMapper::create();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
};

}  // namespace

TEST_F(ElementMapperTest, UnreadableBodiesPrintOneLineAndReachNobody) {
    // In turn: a string that is not JSON text, a valid report wrapped in an array, an object
    // without a type, and a type that is a number.
    const json bodies[] = {"hover", json::array({report("hover")}), json::object(), {{"type", 3}}};
    // With inspecting on, the empty event list below comes from the bodies and not from the mode.
    mapper->setInspectMode(true);
    for (const auto& body : bodies) {
        testing::internal::CaptureStdout();
        mapper->receiveScriptMessage(body);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "[ElementMapper] Failed to parse message body or type\n")
            << body.dump();
    }
    testing::internal::CaptureStdout();
    mapper->receiveScriptMessage(std::string("{not json"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[ElementMapper] Failed to parse message body or type\n");
    settle();
    EXPECT_TRUE(delegate->events.empty());
}

TEST_F(ElementMapperTest, WhileInspectingReportsArriveInOrderInALaterTurn) {
    mapper->setInspectMode(true);
    testing::internal::CaptureStdout();
    mapper->receiveScriptMessage(report("hover", "a"));
    mapper->receiveScriptMessage(report("Hover", "b"));  // types are compared exactly
    mapper->receiveScriptMessage(json{{"type", "hover"}, {"tagName", "c"}});  // no rect
    mapper->receiveScriptMessage(json{{"type", "leave"}});
    mapper->receiveScriptMessage(report("scroll"));
    // A string body holding JSON text is accepted like an object.
    mapper->receiveScriptMessage(report("click", "span").dump());
    EXPECT_TRUE(delegate->events.empty()) << "never inside the page's callback";
    settle();
    // Reports that parse but are dropped, such as the unknown "scroll", print nothing, unlike
    // unreadable bodies.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"hover a", "leave", "click span"}));
}

TEST_F(ElementMapperTest, OutsideInspectModeOnlyLeaveReportsCount) {
    // Any script on the page can post to the handler: a forged click would open the chat.
    mapper->receiveScriptMessage(report("hover"));
    mapper->receiveScriptMessage(report("click"));
    mapper->receiveScriptMessage(json{{"type", "leave"}});
    settle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"leave"}));

    // A report that was accepted but is still queued when inspecting ends is dropped too.
    delegate->events.clear();
    mapper->setInspectMode(true);
    mapper->receiveScriptMessage(report("click"));
    // The mode changes before the loop has turned, so checking it only on arrival would let this
    // click through.
    mapper->setInspectMode(false);
    settle();
    EXPECT_TRUE(delegate->events.empty());
}

TEST_F(ElementMapperTest, ReportsWithoutDelegateOrMapperAreDropped) {
    mapper->setInspectMode(true);
    mapper->setDelegate({});
    mapper->receiveScriptMessage(report("click"));
    settle();
    EXPECT_TRUE(delegate->events.empty());

    mapper->setDelegate(delegate);
    mapper->receiveScriptMessage(report("click"));
    // Drops the test's reference while the click is queued; a delivery that kept the mapper alive
    // would still reach the delegate.
    mapper.reset();
    settle();
    EXPECT_TRUE(delegate->events.empty());
}

TEST_F(ElementMapperTest, TheInspectSwitchIsSentToThePageOnceThereIsOne) {
    mapper->setInspectMode(true);  // no web view yet: nothing to tell
    EXPECT_TRUE(mapper->inspectMode());
    EXPECT_FALSE(mapper->isInspectorInjected());

    mapper->injectInspector(page);
    EXPECT_TRUE(mapper->isInspectorInjected());
    EXPECT_EQ(mapper->webView(), page);
    // The mode is already on, yet the script is sent again. Injecting sent nothing by itself, so
    // the page holds exactly two scripts.
    mapper->setInspectMode(true);
    mapper->setInspectMode(false);
    EXPECT_EQ(page->scripts,
              (std::vector<std::string>{
                  "window.__vantrySetInspectMode && window.__vantrySetInspectMode(true)",
                  "window.__vantrySetInspectMode && window.__vantrySetInspectMode(false)"}));

    // A null web view afterwards shows that the mapper does not keep the page alive.
    page.reset();  // the web view went away
    EXPECT_EQ(mapper->webView(), nullptr);
    mapper->setInspectMode(true);
}

TEST_F(ElementMapperTest, ReinjectionRunsTheScriptAndPrintsItsFailure) {
    mapper->reinjectInspector();  // not injected: nothing to run anywhere
    mapper->injectInspector(page);
    mapper->reinjectInspector();
    // One script from three calls: neither the early reinjection nor the injection ran any.
    ASSERT_EQ(page->scripts.size(), 1u);
    EXPECT_EQ(page->scripts[0], ElementMapper::inspectorScript());

    page->failure = "ReferenceError: Can't find variable: document";
    testing::internal::CaptureStdout();
    mapper->reinjectInspector();
    // The failure comes through the main queue, so the loop must turn before the output is read.
    settle();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[ElementMapper] Failed to reinject inspector: ReferenceError: Can't find variable: "
              "document\n");
}

TEST(ElementMapperScript, AReadableResourceReplacesTheBuiltInScript) {
    const std::string shipped =
        test::readFile(std::filesystem::path(VANTRY_SOURCE_DIR) / "resources/vantry-inspector.js");
    // The built-in copy and the resource file must match byte for byte.
    EXPECT_EQ(ElementMapper::builtInInspectorScript(), shipped);
    EXPECT_NE(shipped.find("window.__vantrySetInspectMode"), std::string::npos);

    test::TempDir dir;
    test::writeFile(dir / "good.js", "/* replacement */ \xC3\xA9");
    // These bytes can't occur in UTF-8, so the file opens but is still refused.
    test::writeFile(dir / "bad.js", "/* not text */ \xFF\xFE");
    EXPECT_EQ(ElementMapper::inspectorScript(dir / "good.js"), "/* replacement */ \xC3\xA9");
    EXPECT_EQ(ElementMapper::inspectorScript(dir / "bad.js"), shipped);
    EXPECT_EQ(ElementMapper::inspectorScript(dir / "missing.js"), shipped);
    EXPECT_EQ(ElementMapper::inspectorScript(dir.path()), shipped);  // a folder is no script
}
