/*
 * Checks the update check from the feed address to the answer, against a local HTTP server. A test
 * serves a feed on a path, points an Updater at it and lets check() run the main loop until the
 * answer comes, since answers are delivered through that loop. Further tests cover version
 * ordering, the size limit, addresses that are refused, the choice between environment and build
 * setting, and an Updater destroyed while its request is waiting.
 */
#include "platform/updater.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "build_settings.h"
#include "loopback_server.h"
#include "test_support.h"

using namespace vantry;
using Outcome = UpdateCheckResult::Outcome;

namespace {

// The feed server: each path answers with a fixed status and body; a held path keeps its
// request waiting until released.
using FeedServer = test::LoopbackServer;

// Wraps the items in a channel that has a link of its own. An item without a link must not fall
// back to that one, which one of the feed cases relies on.
std::string feed(const std::string& items) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Vantry</title>
    <link>https://vantry.example/channel-page</link>
)" + items +
           R"(
  </channel>
</rss>
)";
}

// Uses one version both for comparing and for display; cases where the two differ write their item
// by hand.
std::string enclosureItem(const std::string& version, const std::string& url) {
    return "<item><title>Vantry " + version + "</title><enclosure url=\"" + url +
           "\" sparkle:version=\"" + version + "\" sparkle:shortVersionString=\"" + version +
           "\" length=\"1\" type=\"application/octet-stream\"/></item>";
}

// Starts a check and runs the main loop until it answers. The callback writes into a local
// variable, so the function waits here instead of returning at once. With no answer in time it
// records a failure and returns an empty optional, which callers must test before reading.
std::optional<UpdateCheckResult> check(Updater& updater) {
    std::optional<UpdateCheckResult> result;
    updater.checkForUpdates([&](UpdateCheckResult answer) { result = std::move(answer); });
    if (!test::runMainLoopUntil([&] { return result.has_value(); })) {
        ADD_FAILURE() << "the update check never answered";
    }
    return result;
}

// The path comes from the environment, so VANTRY_DEBUG_LOG has to be set for the tests that read
// the log.
std::string debugLogText() { return test::readFile(std::getenv("VANTRY_DEBUG_LOG")); }

}  // namespace

TEST(UpdaterVersions, CompareNumericallyComponentByComponent) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Components compare as numbers, so 1.10.0 is above 1.9.3 although the text sorts the other
    // way, and missing ones count as 0. A pre-release comes before its release; within
    // pre-releases numbers come before words, and beta before beta.1. Text that is no version
    // sorts below every version here and equal to other such text, as 1.2.x and garbage show.
    const Case cases[] = {
        {"1.10.0", "1.9.3", 1},
        {"1.9.3", "1.10.0", -1},
        {"1.2", "1.2.0", 0},
        {"1.2.0.1", "1.2", 1},
        {"2.0.0", "2.0.0", 0},
        {"01.2", "1.2", 0},
        {"v1.2.3", "1.2.3", 0},
        {"1.2.3+build.7", "1.2.3", 0},
        {"99999999999999999999.0", "99999999999999999998.9", 1},  // beyond 64 bits
        {"2.0.0-beta", "2.0.0", -1},
        {"2.0.0-beta", "1.9.9", 1},
        {"2.0-beta", "2.0.0-beta", 0},
        {"2.0.0-alpha", "2.0.0-beta", -1},
        {"2.0.0-beta.2", "2.0.0-beta.10", -1},
        {"2.0.0-beta", "2.0.0-beta.1", -1},
        {"2.0.0-1", "2.0.0-beta", -1},
        {"not a version", "0.0.1", -1},
        {"1..2", "0.1", -1},
        {"", "0", -1},
        {"1.2.x", "garbage", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(Updater::compareVersions(c.a, c.b), c.expected);
        // Swapping the arguments must flip the sign, so each row also tests the opposite order.
        EXPECT_EQ(Updater::compareVersions(c.b, c.a), -c.expected);
    }
}

class UpdaterTest : public ::testing::Test {
  protected:
    // Builds the Updater directly in the caller's variable, so this works even if the type can be
    // neither copied nor moved.
    Updater updaterFor(const std::string& path, const std::string& currentVersion = "1.2.3") {
        return Updater(Updater::Settings{server.url(path), currentVersion});
    }
    // The test framework makes a new fixture for each test, so paths served in one test are
    // unknown in the next.
    FeedServer server;
};

TEST_F(UpdaterTest, FeedAnswersGiveTheRightResult) {
    // The last three fields depend on the outcome, and those that do not apply stay empty. An
    // empty field is still checked: a failed result must carry no version and no link.
    struct Case {
        const char* name;
        FeedServer::Answer answer;
        Outcome outcome;
        std::string version;      // expected version (upToDate / updateAvailable)
        std::string downloadUrl;  // expected link (updateAvailable)
        std::string message;      // expected part of the failure sentence
    };
    // The running version is 1.2.3 unless updaterFor is told otherwise, so 1.10.0 is newer only
    // when components are compared as numbers.
    const std::string newLink = "https://vantry.example/download/1.10.0";
    const std::vector<Case> cases = {
        {"newer version in an enclosure",
         {200, feed(enclosureItem("1.10.0", newLink))},
         Outcome::updateAvailable,
         "1.10.0",
         newLink,
         ""},
        {"newest of several items wins, whatever their order",
         {200, feed(enclosureItem("1.9.3", "https://vantry.example/old") +
                    enclosureItem("1.10.0", newLink) +
                    enclosureItem("1.2.4", "https://vantry.example/older"))},
         Outcome::updateAvailable,
         "1.10.0",
         newLink,
         ""},
        {"child elements; the item's page is preferred; entities decoded",
         {200, feed("<item><title>Next</title><sparkle:version>2.0.0</sparkle:version>"
                    "<link><![CDATA[https://vantry.example/releases?v=2&os=linux]]></link>"
                    "<enclosure url=\"https://vantry.example/vantry.tar.gz\"/></item>")},
         Outcome::updateAvailable,
         "2.0.0",
         "https://vantry.example/releases?v=2&os=linux",
         ""},
        {"display version differs from the compared one",
         {200, feed("<item><enclosure url=\"https://vantry.example/a?x=1&amp;y=2\" "
                    "sparkle:version=\"1.3.0.42\" sparkle:shortVersionString=\"1.3\"/></item>")},
         Outcome::updateAvailable,
         "1.3",
         "https://vantry.example/a?x=1&y=2",
         ""},
        {"same version",
         {200, feed(enclosureItem("1.2.3", newLink))},
         Outcome::upToDate,
         "1.2.3",
         "",
         ""},
        {"same version written shorter",
         {200, feed(enclosureItem("1.2.3.0", newLink))},
         Outcome::upToDate,
         "1.2.3",
         "",
         ""},
        {"older version only",
         {200, feed(enclosureItem("1.2.2", newLink))},
         Outcome::upToDate,
         "1.2.3",
         "",
         ""},
        {"pre-release of the running version",
         {200, feed(enclosureItem("1.2.3-beta", newLink))},
         Outcome::upToDate,
         "1.2.3",
         "",
         ""},
        {"empty channel", {200, feed("")}, Outcome::upToDate, "1.2.3", "", ""},
        {"channel link is not an item link",
         {200, feed("<item><sparkle:version>3.0</sparkle:version></item>")},
         Outcome::failed,
         "",
         "",
         "the update feed gives no download link for 3.0."},
        {"file: download link is refused",
         {200, feed(enclosureItem("9.0.0", "file:///usr/bin/vantry"))},
         Outcome::failed,
         "",
         "",
         "the download link for 9.0.0 is not a web address."},
        {"script link is refused even when the enclosure is fine",
         {200, feed("<item><sparkle:version>9.0.0</sparkle:version><link>javascript:alert(1)"
                    "</link><enclosure url=\"https://vantry.example/ok\"/></item>")},
         Outcome::failed,
         "",
         "",
         "is not a web address"},
        {"a bad link on an older item does not matter",
         {200, feed(enclosureItem("1.0.0", "file:///etc/passwd"))},
         Outcome::upToDate,
         "1.2.3",
         "",
         ""},
        {"malformed XML",
         {200, feed(enclosureItem("2.0.0", newLink) + "<item>")},
         Outcome::failed,
         "",
         "",
         "Could not check for updates: the update feed is not valid XML."},
        {"not XML at all",
         {200, "{\"version\": \"2.0.0\"}"},
         Outcome::failed,
         "",
         "",
         "not valid XML"},
        {"XML but not RSS",
         {200, "<html><body>Hello</body></html>"},
         Outcome::failed,
         "",
         "",
         "the update feed is not an RSS feed."},
        {"empty body", {200, ""}, Outcome::failed, "", "", "not valid XML"},
        {"items without versions",
         {200, feed("<item><title>News</title></item>")},
         Outcome::failed,
         "",
         "",
         "the update feed lists no versions."},
        {"missing feed",
         {404, "<rss/>"},
         Outcome::failed,
         "",
         "",
         "Could not check for updates: the update server answered 404 Not Found."},
        {"server error",
         {500, feed(enclosureItem("2.0.0", newLink))},
         Outcome::failed,
         "",
         "",
         "answered 500"},
    };

    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own path, since all of them share one server.
        const std::string path = "/feed" + std::to_string(index++) + ".xml";
        server.serve(path, c.answer);
        Updater updater = updaterFor(path);
        const auto result = check(updater);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, c.outcome) << result->message;
        EXPECT_EQ(result->version, c.version);
        EXPECT_EQ(result->downloadUrl, c.downloadUrl);
        // Searching for an empty string always succeeds, so cases without a message need an exact
        // comparison.
        if (c.message.empty()) {
            EXPECT_EQ(result->message, "");
        } else {
            EXPECT_NE(result->message.find(c.message), std::string::npos) << result->message;
            // With start position 0, rfind matches only at the beginning, so this checks that the
            // sentence starts with the prefix.
            EXPECT_EQ(result->message.rfind("Could not check for updates: ", 0), 0u);
        }
    }
}

TEST_F(UpdaterTest, FeedsOverOneMebibyteAreRefused) {
    // The padding alone is as long as the limit, so with the XML around it the feed is certainly
    // too large.
    std::string padding(Updater::maxFeedBytes, ' ');
    const std::string big = feed(enclosureItem("2.0.0", "https://vantry.example/") + padding);
    server.serve("/big", {200, big});
    // A chunked HTTP answer announces no total length, so the limit must also hold for the bytes
    // as they arrive.
    server.serve("/big-chunked", {200, big, true});
    // Just under the limit is still read.
    std::string fits = feed(enclosureItem("2.0.0", "https://vantry.example/"));
    // Fills the feed to exactly maxFeedBytes, so a size equal to the limit has to be accepted. XML
    // allows white space after the root element, so the padding does not make the feed invalid.
    fits += std::string(Updater::maxFeedBytes - fits.size(), ' ');
    server.serve("/fits", {200, fits, true});

    for (const char* path : {"/big", "/big-chunked"}) {
        SCOPED_TRACE(path);
        Updater updater = updaterFor(path);
        const auto result = check(updater);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, Outcome::failed);
        EXPECT_EQ(result->message,
                  "Could not check for updates: the update feed is larger than 1 MiB.");
    }
    Updater updater = updaterFor("/fits");
    const auto result = check(updater);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::updateAvailable) << result->message;
}

TEST_F(UpdaterTest, OnlyWebFeedAddressesAreFetched) {
    // Covers other schemes, an address with no scheme, a scheme with no host, and plain text. They
    // all have to give the same sentence.
    for (const char* url : {"file:///etc/hosts", "ftp://127.0.0.1/feed.xml", "127.0.0.1/feed.xml",
                            "http://", "not a url"}) {
        SCOPED_TRACE(url);
        Updater updater(Updater::Settings{url, "1.0.0"});
        const auto result = check(updater);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, Outcome::failed);
        EXPECT_EQ(result->message,
                  "Could not check for updates: the update feed address is not an http or https "
                  "address.");
    }
}

TEST_F(UpdaterTest, UnreachableServerFailsWithTheReason) {
    // Nothing listens on the free port, so the connection itself fails and no HTTP status is
    // involved.
    Updater updater(Updater::Settings{
        "http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "/feed.xml", "1.0.0"});
    const auto result = check(updater);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::failed);
    // Only the start is compared, because the reason in the brackets depends on the system.
    EXPECT_EQ(result->message.rfind("Could not check for updates: the update server could not be "
                                    "reached (",
                                    0),
              0u)
        << result->message;
}

TEST_F(UpdaterTest, NoFeedMeansNotConfiguredAndTheAnswerIsNeverInline) {
    Updater updater(Updater::Settings{"", "1.0.0"});
    bool answered = false;
    // Starts as a failure, so the expected outcome can only come from the callback.
    UpdateCheckResult result = UpdateCheckResult::failed("not answered");
    updater.checkForUpdates([&](UpdateCheckResult answer) {
        answered = true;
        result = std::move(answer);
    });
    EXPECT_FALSE(answered);  // known at once, still handed over through the main queue
    ASSERT_TRUE(test::runMainLoopUntil([&] { return answered; }));
    EXPECT_EQ(result.outcome, Outcome::notConfigured);
    EXPECT_NE(debugLogText().find("[Vantry] Update check: updates are not configured"),
              std::string::npos);
}

TEST_F(UpdaterTest, EnvironmentChoosesTheFeedOverTheBuildSetting) {
    // The version is far above any likely build version, so the served feed counts as an update
    // whatever build is tested.
    server.serve("/env.xml", {200, feed(enclosureItem("999.0.0", "https://vantry.example/999"))});

    ::unsetenv("VANTRY_UPDATE_FEED_URL");
    EXPECT_EQ(Updater::configuredSettings().feedUrl, std::string(build::updateFeedUrl));
    EXPECT_EQ(Updater::configuredSettings().currentVersion, std::string(build::version));
    // Runs only when the build has no feed address; otherwise this check would go to the address
    // set in the build.
    if (std::string(build::updateFeedUrl).empty()) {
        Updater unconfigured;
        const auto result = check(unconfigured);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, Outcome::notConfigured);
    }

    ::setenv("VANTRY_UPDATE_FEED_URL", server.url("/env.xml").c_str(), 1);
    // The variable is set only while this object is constructed and is removed before the check.
    // The check still uses the served feed, so the address must be taken at construction.
    Updater updater;
    ::unsetenv("VANTRY_UPDATE_FEED_URL");
    const auto result = check(updater);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::updateAvailable) << result->message;
    EXPECT_EQ(result->version, "999.0.0");
    EXPECT_NE(debugLogText().find("[Vantry] Update check: version 999.0.0 available at "
                                  "https://vantry.example/999"),
              std::string::npos);
}

TEST_F(UpdaterTest, AnUpdaterDestroyedMidCheckNeverAnswers) {
    server.serve("/slow.xml", {.hold = true});
    server.serve("/later.xml", {200, feed(enclosureItem("1.0.0", "https://vantry.example/"))});
    // Declared outside the block, so it outlives the Updater and a wrongly delivered answer would
    // still have a valid place to write to.
    bool gone = false;
    {
        Updater updater = updaterFor("/slow.xml");
        updater.checkForUpdates([&](UpdateCheckResult) { gone = true; });
        // Waits until the server holds the request, so the Updater is destroyed in the middle of a
        // check and not before it began.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return server.heldCount() == 1; }));
    }
    // Released only after the Updater is gone, so the held answer has no living receiver.
    server.release();
    // A later check on the same loop completes; the cancelled one has had its turn by then.
    Updater later = updaterFor("/later.xml");
    const auto result = check(later);
    ASSERT_TRUE(result);
    // The feed offers 1.0.0 and the running version is 1.2.3, so a completed check says up to
    // date.
    EXPECT_EQ(result->outcome, Outcome::upToDate);
    // Leaves a little more time for a late answer to arrive before its absence is checked.
    test::runMainLoopFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(gone);
}
