// Work handed to the pool, a serial queue or the main queue can be cancelled: cancelled
// before it starts, it never runs; its owner's token cancels it too; shutting a pool or a
// queue down drops what is queued and tells what runs to stop.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include "platform/cancellation_scope.h"
#include "platform/cancellation_token.h"
#include "platform/main_queue.h"
#include "platform/serial_queue.h"
#include "platform/thread_pool.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;

namespace {

// Holds a one-worker pool or queue busy until released, so later work stays queued.
struct Gate {
    std::promise<void> entered;
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();

    std::function<void()> work() {
        return [this] {
            entered.set_value();
            opened.wait();
        };
    }
};

// Work that runs until its token is cancelled, and says whether it saw that.
std::function<void()> untilCancelled(std::promise<void>& entered, std::atomic<bool>& sawCancel) {
    return [&entered, &sawCancel] {
        const auto token = CancellationToken::current();
        entered.set_value();
        while (token && !token->isCancelled()) std::this_thread::sleep_for(1ms);
        sawCancel = token.has_value();
    };
}

}  // namespace

TEST(CancellationToken, CallbacksRunOnceChildrenFollowAndSubscriptionsUnregister) {
    CancellationToken parent;
    const CancellationToken child = parent.child();
    int calls = 0;
    int unregistered = 0;
    auto kept = child.onCancel([&] { ++calls; });
    {
        auto dropped = child.onCancel([&] { ++unregistered; });
    }

    child.child();  // a grandchild nobody keeps costs nothing
    parent.cancel();
    parent.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(unregistered, 0);

    // Registered on a cancelled token: runs at once.
    auto late = child.onCancel([&] { ++calls; });
    EXPECT_EQ(calls, 2);

    // A child cancelled alone leaves its parent alone.
    CancellationToken other;
    other.child().cancel();
    EXPECT_FALSE(other.isCancelled());
}

TEST(ThreadPool, CancelledQueuedWorkNeverRunsAndAnOwnersTokenCancelsItsWork) {
    ThreadPool pool(1);
    Gate gate;
    pool.run(gate.work());
    gate.entered.get_future().wait();

    std::atomic<int> ran{0};
    CancellationScope owner;
    const auto cancelled = pool.run([&] { ran += 1; });
    pool.run([&] { ran += 10; }, owner.token());
    std::promise<void> last;
    pool.run([&] {
        ran += 100;
        last.set_value();
    });
    cancelled.cancel();
    owner.renew();  // the owner goes (or starts over): what it handed out is dropped

    gate.open.set_value();
    last.get_future().wait();
    EXPECT_EQ(ran.load(), 100);
}

TEST(ThreadPool, ShutdownDropsQueuedWorkAndCancelsRunningWork) {
    std::atomic<bool> queuedRan{false};
    std::atomic<bool> sawCancel{false};
    std::promise<void> entered;
    CancellationToken runningToken;
    {
        ThreadPool pool(1);
        runningToken = pool.run(untilCancelled(entered, sawCancel));
        entered.get_future().wait();
        pool.run([&] { queuedRan = true; });
    }  // the destructor returns once the running work has seen its cancel
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(runningToken.isCancelled());
    EXPECT_FALSE(queuedRan);
}

TEST(SerialQueue, DestructionDropsQueuedWorkAndCancelsRunningWork) {
    std::atomic<bool> queuedRan{false};
    std::atomic<bool> sawCancel{false};
    std::promise<void> entered;
    CancellationToken queuedToken;
    {
        SerialQueue queue;
        queue.async(untilCancelled(entered, sawCancel));
        entered.get_future().wait();
        queuedToken = queue.async([&] { queuedRan = true; });
    }
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(queuedToken.isCancelled());
    EXPECT_FALSE(queuedRan);

    // Cancelled by its caller, queued work is skipped and the queue goes on.
    SerialQueue queue;
    Gate gate;
    queue.async(gate.work());
    gate.entered.get_future().wait();
    bool skippedRan = false;
    queue.async([&] { skippedRan = true; }).cancel();
    gate.open.set_value();
    queue.sync([] {});
    EXPECT_FALSE(skippedRan);

    // A queue whose queued work carries promised completions finishes it when it goes.
    std::atomic<int> finished{0};
    {
        SerialQueue finishing(SerialQueue::OnRelease::finishQueued);
        Gate slow;
        finishing.async(slow.work());
        slow.entered.get_future().wait();
        for (int i = 0; i < 3; ++i) finishing.async([&] { ++finished; });
        slow.open.set_value();
    }
    EXPECT_EQ(finished, 3);
}

TEST(MainQueue, ACancelledDelayedTaskNeverRuns) {
    bool cancelledRan = false;
    bool ownedRan = false;
    bool laterRan = false;
    auto owner = std::make_unique<CancellationScope>();
    MainQueue::postAfter(20ms, [&] { cancelledRan = true; }).cancel();
    MainQueue::postAfter(
        20ms, [&] { ownedRan = true; }, owner->token());
    owner.reset();
    MainQueue::postAfter(60ms, [&] { laterRan = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return laterRan; }));
    EXPECT_FALSE(cancelledRan);
    EXPECT_FALSE(ownedRan);
}
