/*
 * Checks the order and the thread of work handed to the main loop, to a serial queue and to a
 * thread pool. Most tests hand over closures first and then run the main loop until a flag or
 * count shows that the work is done. The closures write to locals captured by reference, so a test
 * has to wait for the last of them before it reads the results.
 */
#include "platform/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/serial_queue.h"
#include "platform/thread_pool.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;

TEST(MainQueue, HandOffFromMainThreadRunsAfterCurrentWorkInCallOrder) {
    std::vector<int> order;
    bool done = false;
    MainQueue::post([&] {
        // Posting from the main thread must queue the closure, not call it on the spot; otherwise
        // 2 would come before 1.
        MainQueue::post([&] { order.push_back(2); });
        MainQueue::post([&] {
            order.push_back(3);
            done = true;
        });
        order.push_back(1);  // the current work finishes before either hand-off runs
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainQueue, HandOffsFromOtherThreadsKeepEachThreadsOrderAndRunOnMain) {
    constexpr int perThread = 500;
    // Needs no lock as long as the closures run on the main thread, the same one that reads it
    // below.
    std::vector<std::pair<int, int>> seen;
    std::atomic<bool> offMain{false};
    test::runMainLoopFor(1ms);  // adopt this thread as main
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                MainQueue::post([&, t, i] {
                    if (!MainQueue::isMainThread()) offMain = true;
                    seen.emplace_back(t, i);
                });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return seen.size() == 4 * perThread; }));
    EXPECT_FALSE(offMain);
    std::vector<int> next(4, 0);
    // next[t] is the number due from thread t. Threads may interleave freely: (0,0), (1,0), (0,1)
    // passes, but (0,1) before (0,0) fails.
    for (auto [t, i] : seen) EXPECT_EQ(i, next[t]++);
}

TEST(MainQueue, DelayedWorkWaitsForItsDelay) {
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration ranAfter{};
    bool ran = false;
    MainQueue::postAfter(100ms, [&] {
        ranAfter = std::chrono::steady_clock::now() - start;
        ran = true;
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ran; }));
    EXPECT_GE(ranAfter, 100ms);
}

TEST(SerialQueue, RunsOneAtATimeInOrderAndSyncWaits) {
    SerialQueue queue;
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    for (int i = 0; i < 100; ++i) {
        queue.async([&, i] {
            if (++running > 1) overlapped = true;
            order.push_back(i);
            --running;
        });
    }
    // The empty closure queues up behind the other 100, so when sync returns they have all run and
    // their results can be read.
    queue.sync([] {});
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(SerialQueue, CanBeReleasedFromItsOwnClosure) {
    auto queue = std::make_shared<SerialQueue>();
    std::atomic<bool> done{false};
    queue->async([&done, held = queue]() mutable {
        // If the outer reference is already gone, this destroys the queue from within its own
        // closure, so the destructor must not wait for that closure to end.
        held.reset();
        done = true;
    });
    queue.reset();  // the closure now holds the last reference
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done.load(); }));
}

TEST(ThreadPool, RunsWorkConcurrently) {
    ThreadPool pool(3);
    std::atomic<int> inside{0};
    std::atomic<int> peak{0};
    std::atomic<int> finished{0};
    for (int i = 0; i < 3; ++i) {
        pool.run([&] {
            int now = ++inside;
            int expected = peak.load();
            // Raises peak to now unless it is already as high. A failed exchange reloads expected
            // with the current peak, so the loop ends once another closure has stored an equal or
            // higher value.
            while (now > expected && !peak.compare_exchange_weak(expected, now)) {
            }
            // Hold until all three are inside, so the pool must run them side by side.
            for (int spin = 0; spin < 500 && inside.load() < 3; ++spin)
                std::this_thread::sleep_for(1ms);
            ++finished;
        });
    }
    ASSERT_TRUE(test::runMainLoopUntil([&] { return finished == 3; }));
    EXPECT_EQ(peak.load(), 3);
}
