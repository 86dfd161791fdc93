#include "platform/shared_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace vantry;

namespace {

// Bytes written in pieces, with the room grown between them (a file longer than its size
// said), arrive whole; an empty content is still some content.
TEST(SharedBytes, AWriterKeepsWhatWasWrittenAsItsRoomGrows) {
    struct Case {
        std::string text;
        std::size_t firstRoom;
    };
    const Case cases[] = {{"", 1}, {"a", 1}, {"hello world", 4}, {std::string(100000, 'x'), 10}};
    for (const auto& c : cases) {
        SharedBytes::Writer writer;
        std::size_t written = 0, room = c.firstRoom;
        char* data = writer.room(room, 0);
        while (written < c.text.size()) {
            if (written == room) data = writer.room(room *= 2, written);
            const std::size_t piece = std::min(room - written, c.text.size() - written);
            std::memcpy(data + written, c.text.data() + written, piece);
            written += piece;
        }
        writer.finish(written);
        const SharedBytes bytes = writer.take();
        EXPECT_TRUE(bytes);
        EXPECT_EQ(bytes.view(), c.text);
        EXPECT_EQ(bytes.size(), c.text.size());
    }
}

// Copies share one block, also when made and dropped on several threads at once; separately
// made contents never do.
TEST(SharedBytes, CopiesShareOneBlockAcrossThreads) {
    const SharedBytes original("shared text");
    EXPECT_NE(SharedBytes("shared text").identity(), original.identity());
    EXPECT_FALSE(SharedBytes());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([original] {
            for (int i = 0; i < 10000; ++i) {
                SharedBytes copy = original;
                SharedBytes moved = std::move(copy);
                ASSERT_EQ(moved.identity(), original.identity());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(original.view(), "shared text");
}

}  // namespace
