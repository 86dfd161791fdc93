/*
 * Checks how notifications reach their observers: at once when posted on the main thread, through
 * the main loop when posted elsewhere. The payload types are checked while compiling, by the
 * assertions on Postable. The delivery tests observe with a lambda that records into a local
 * vector and disconnect before that vector goes away. Counter serves the death test, where the
 * main-thread check has to end the process.
 */
#include "platform/notification.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "inspect/element_info.h"
#include "platform/app_notifications.h"
#include "platform/main_queue.h"
#include "platform/observable.h"
#include "project/project_file.h"
#include "test_support.h"

using namespace vantry;

namespace {

// True when name.post(payload...) would compile. The call inside requires is not evaluated, so the
// assertions below post nothing.
template <typename Name, typename... Payload>
concept Postable = requires(Name& name, Payload... payload) {
    name.post(payload...);
};

// A wrong payload is a compile error, not a notification that observers ignore.
static_assert(Postable<decltype(AppNotification::elementSelected), ElementInfo>);
// An empty pack asks about post() with no arguments, which a notification with a payload must
// reject.
static_assert(!Postable<decltype(AppNotification::elementSelected)>);
static_assert(!Postable<decltype(AppNotification::elementSelected), std::string>);
static_assert(Postable<decltype(AppNotification::insertFileMention), ProjectFile>);
static_assert(!Postable<decltype(AppNotification::insertFileMention), ElementInfo>);
static_assert(Postable<decltype(AppNotification::filesChanged)>);
static_assert(!Postable<decltype(AppNotification::filesChanged), ProjectFile>);

// bump() gives a test lambda a public way to call notifyChanged() from whichever thread it runs
// on.
class Counter : public Observable {
  public:
    void bump() { notifyChanged(); }
};

}  // namespace

TEST(Notification, APostOnTheMainThreadIsDeliveredBeforePostReturns) {
    test::runMainLoopFor(std::chrono::milliseconds(1));  // this thread is the main thread
    Notification<std::string> said("said");
    std::vector<std::string> heard;
    auto connection = said.observe([&](const std::string& text) { heard.push_back(text); });
    said.post("one");
    EXPECT_EQ(heard, std::vector<std::string>{"one"});

    connection.disconnect();
    said.post("two");
    // Running the loop gives a delivery that was wrongly queued the time to show up before the
    // check.
    test::runMainLoopFor(std::chrono::milliseconds(20));
    EXPECT_EQ(heard, std::vector<std::string>{"one"}) << "a disconnected observer hears nothing";
}

TEST(Notification, PostsFromAnotherThreadArriveOnTheMainThreadInOrderWithTheirPayload) {
    test::runMainLoopFor(std::chrono::milliseconds(1));
    Notification<std::string> said("said");
    std::vector<std::pair<std::string, bool>> heard;
    auto connection = said.observe(
        [&](const std::string& text) { heard.emplace_back(text, MainQueue::isMainThread()); });
    std::thread poster([&] {
        for (int i = 0; i < 50; ++i) {
            std::string text = std::to_string(i);
            said.post(text);
            text = "overwritten";  // the post kept its own copy
        }
    });
    // Joining before the loop runs means that the 50 posts are made while the main thread is
    // blocked, so they have to wait in the queue.
    poster.join();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return heard.size() == 50; }));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(heard[i].first, std::to_string(i));
        EXPECT_TRUE(heard[i].second);
    }
    connection.disconnect();
}

// Published fields and their observers belong to the main thread: a slip ends the program
// at once, naming the place, in every build the tests run.
TEST(MainThreadCheckDeathTest, ObservingOrNotifyingOffTheMainThreadEndsTheProgram) {
    // This style runs the death statement in a freshly started copy of the test program, which
    // suits statements that create threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Counter counter;
            std::thread([&] { counter.bump(); }).join();
        },
        "Main-thread check failed: notifyChanged");
    EXPECT_DEATH(
        {
            Notification<> ping("ping");
            std::thread([&] { ping.observe([] {}); }).join();
        },
        "Main-thread check failed: observe");
}
