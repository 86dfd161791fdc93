#include "platform/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

using namespace vantry;

namespace {

// Every index is visited exactly once, whatever the number of parts, and the ranges meet.
TEST(ParallelFor, EveryIndexIsVisitedOnce) {
    struct Case {
        std::size_t count;
        std::size_t parts;
    };
    const Case cases[] = {{0, 4}, {1, 8}, {5, 1}, {7, 3}, {100, 100}, {3, 50}, {10000, 64}};
    for (const auto& c : cases) {
        std::vector<std::atomic<int>> visits(c.count);
        parallelFor(c.count, c.parts, [&](std::size_t begin, std::size_t end) {
            ASSERT_LE(begin, end);
            ASSERT_LE(end, c.count);
            for (std::size_t i = begin; i < end; ++i) ++visits[i];
        });
        for (std::size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(visits[i], 1) << "count " << c.count << ", parts " << c.parts << ", " << i;
    }
}

// Two callers on different threads share the helpers; each gets all of its own work done
// before it returns.
TEST(ParallelFor, CallersOnSeveralThreadsEachFinishTheirOwnJob) {
    constexpr std::size_t count = 20000;
    auto run = [](std::vector<int>& out) {
        for (int round = 0; round < 50; ++round) {
            std::vector<int> squares(count);
            parallelFor(count, parallelParts() * 2, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) squares[i] = static_cast<int>(i % 1000);
            });
            long long sum = 0;
            for (int value : squares) sum += value;
            out.push_back(static_cast<int>(sum));
        }
    };
    std::vector<int> first, second;
    std::thread other([&] { run(second); });
    run(first);
    other.join();
    const int expected = static_cast<int>((count / 1000) * (999 * 1000 / 2));
    for (int sum : first) EXPECT_EQ(sum, expected);
    for (int sum : second) EXPECT_EQ(sum, expected);
}

}  // namespace
