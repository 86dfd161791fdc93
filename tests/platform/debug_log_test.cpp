#include "platform/debug_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

using namespace vantry;

namespace {

const std::string timestamp = R"(\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z\] )";

unsigned modeOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

TEST(DebugLog, TheFirstLineCreatesAPrivateFileAndLaterLinesAreAppended) {
    test::TempDir dir;
    DebugLogSink sink(dir / "vantry-debug.log");

    testing::internal::CaptureStdout();
    sink.write("[Vantry] first");
    sink.write("[DevServer] second\nwith a break");
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(modeOf(sink.path()), 0600u);
    const std::string contents = test::readFile(sink.path());
    EXPECT_TRUE(
        std::regex_match(contents, std::regex(timestamp + R"(\[Vantry\] first\n)" + timestamp +
                                              R"(\[DevServer\] second\nwith a break\n)")))
        << contents;
    EXPECT_EQ(printed, "[Vantry] first\n[DevServer] second\nwith a break\n");
}

TEST(DebugLog, AnExistingFileIsAppendedToAndMadePrivate) {
    test::TempDir dir;
    const auto file = dir / "vantry-debug.log";
    test::writeFile(file, "earlier line\n");
    std::filesystem::permissions(file, std::filesystem::perms(0644));

    DebugLogSink sink(file);
    testing::internal::CaptureStdout();
    sink.write("[Vantry] later");
    testing::internal::GetCapturedStdout();

    const std::string contents = test::readFile(file);
    EXPECT_TRUE(std::regex_match(
        contents, std::regex("earlier line\n" + timestamp + R"(\[Vantry\] later\n)")))
        << contents;
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST(DebugLog, LinesFromConcurrentThreadsNeverInterleave) {
    test::TempDir dir;
    // Standard output takes every line here: its flood limit is not what this is about.
    DebugLogSink sink(dir / "vantry-debug.log",
                      {.maxPrintedLinesPerWindow = 100000, .maxPrintedBytesPerWindow = 100000000});
    constexpr int threads = 4;
    constexpr int perThread = 300;
    const std::string padding(300, '.');  // long lines make a split write likely if unguarded

    testing::internal::CaptureStdout();
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                sink.write("[Test] " + std::to_string(t) + ":" + std::to_string(i) + padding);
            }
        });
    }
    for (auto& writer : writers) writer.join();
    const std::string printed = testing::internal::GetCapturedStdout();

    const std::regex line(timestamp + R"(\[Test\] (\d+):(\d+))" + padding);
    std::set<std::string> seen;
    const auto lines = test::linesOf(test::readFile(sink.path()));
    EXPECT_EQ(lines.size(), static_cast<size_t>(threads * perThread));
    for (const auto& text : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        seen.insert(match[1].str() + ":" + match[2].str());
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(threads * perThread));
    EXPECT_EQ(test::linesOf(printed).size(), static_cast<size_t>(threads * perThread));
}

TEST(DebugLog, ASymlinkPlantedAtThePathIsNotFollowed) {
    test::TempDir dir;
    const auto target = dir / "someone-elses-file";
    test::writeFile(target, "precious\n");
    const auto link = dir / "vantry-debug.log";
    std::filesystem::create_symlink(target, link);

    DebugLogSink sink(link);
    testing::internal::CaptureStdout();
    sink.write("[Vantry] must not land in the target");
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(test::readFile(target), "precious\n");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(printed, "[Vantry] must not land in the target\n");  // still printed
}

// Whatever is planted at the path, a line is written without blocking and goes on to
// standard output, and the thing planted is left as it was. A FIFO is the trap: opening it
// for writing waits for a reader, and with one it would take the lines.
TEST(DebugLog, AFifoALinkOrAFolderAtThePathIsRefusedWithoutBlocking) {
    enum class Planted { fifo, fifoWithReader, linkToFifo, folder };
    const struct {
        const char* name;
        Planted planted;
    } cases[] = {
        {"a FIFO nobody reads", Planted::fifo},
        {"a FIFO someone reads", Planted::fifoWithReader},
        {"a link to a FIFO", Planted::linkToFifo},
        {"a folder", Planted::folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto path = dir / "vantry-debug.log";
        const auto fifo = dir / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        switch (c.planted) {
            case Planted::fifo:
            case Planted::fifoWithReader:
                std::filesystem::rename(fifo, path);
                break;
            case Planted::linkToFifo:
                std::filesystem::create_symlink(fifo, path);
                break;
            case Planted::folder:
                std::filesystem::create_directory(path);
                break;
        }
        // The reader is this test's own end, open before the sink writes.
        const int reader = c.planted == Planted::fifoWithReader
                               ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                               : -1;
        if (c.planted == Planted::fifoWithReader) {
            ASSERT_GE(reader, 0);
        }

        DebugLogSink sink(path);
        testing::internal::CaptureStdout();
        auto written = std::async(std::launch::async, [&] {
            sink.write("[Vantry] first");
            sink.write("[Vantry] second");
        });
        const bool returned =
            written.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!returned) {
            // Free a writer stuck on a FIFO, so that the test ends and reports it.
            const int unblock =
                ::open(c.planted == Planted::linkToFifo ? fifo.c_str() : path.c_str(),
                       O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            written.wait();
            if (unblock >= 0) ::close(unblock);
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(returned) << "the write blocked";
        EXPECT_EQ(printed, "[Vantry] first\n[Vantry] second\n");

        if (reader >= 0) {
            char buffer[64];
            EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "nothing reached the FIFO";
            ::close(reader);
        }
        const auto kind = std::filesystem::symlink_status(path).type();
        switch (c.planted) {
            case Planted::fifo:
            case Planted::fifoWithReader:
                EXPECT_EQ(kind, std::filesystem::file_type::fifo);
                break;
            case Planted::linkToFifo:
                EXPECT_EQ(kind, std::filesystem::file_type::symlink);
                break;
            case Planted::folder:
                EXPECT_EQ(kind, std::filesystem::file_type::directory);
                EXPECT_TRUE(std::filesystem::is_empty(path));
                break;
        }
    }
}

// A flood of output (a page's console, a child's standard error) keeps the log bounded:
// long messages are cut at a character, and the file moves to one old copy when full.
TEST(DebugLog, LongMessagesAreCutAndAFullFileIsRotatedToOneOldCopy) {
    test::TempDir dir;
    DebugLogSink sink(dir / "vantry-debug.log", {.maxMessageBytes = 100, .maxFileBytes = 1000});
    testing::internal::CaptureStdout();
    // 99 ASCII bytes, then a two-byte character across the limit.
    sink.write(std::string(99, 'a') + "\u00e9" + std::string(500, 'b'));
    for (int i = 0; i < 100; ++i) sink.write("[Test] line " + std::to_string(i));
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(test::linesOf(printed).front(),
              std::string(99, 'a') + " ... [502 more bytes not logged]");
    const auto current = test::readFile(sink.path());
    const auto old = test::readFile(sink.rotatedPath());
    EXPECT_LE(current.size(), 1000u);
    EXPECT_LE(old.size(), 1000u);
    EXPECT_FALSE(old.empty());
    EXPECT_NE(current.find("[Test] line 99\n"), std::string::npos);
    EXPECT_EQ(old.find("aaa"), std::string::npos) << "only one old copy is kept";
    EXPECT_EQ(modeOf(sink.path()), 0600u);
    EXPECT_EQ(modeOf(sink.rotatedPath()), 0600u);

    // A link planted at the old copy's name is replaced, never followed.
    const auto target = dir / "someone-elses-file";
    test::writeFile(target, "precious\n");
    std::filesystem::remove(sink.rotatedPath());
    std::filesystem::create_symlink(target, sink.rotatedPath());
    testing::internal::CaptureStdout();
    for (int i = 0; i < 50; ++i) sink.write("[Test] more " + std::to_string(i));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(test::readFile(target), "precious\n");
    EXPECT_FALSE(std::filesystem::is_symlink(sink.rotatedPath()));
}

}  // namespace

namespace {

// A clock that moves only when told.
struct ManualClock {
    std::chrono::steady_clock::time_point now{};
    DebugLogSink::Clock function() {
        return [this] { return now; };
    }
};

}  // namespace

// Standard output takes a share of lines and bytes per window of time; a flood past it is
// not copied there but summarised before the first line printed in a later window, while
// the file keeps every line.
TEST(DebugLog, AFloodOnStandardOutputIsSummarisedAndTheFileKeepsEveryLine) {
    struct Case {
        const char* name;
        std::size_t messageBytes;
        int written;  // in one window, the last one at its very end
        int printed;  // the first ones of them
        const char* summary;
    };
    const Case cases[] = {
        {"short lines stop at the line share", 10, 20, 5, "[Vantry] 15 lines dropped"},
        // Three lines of 300 bytes with their line feeds fit in 1000.
        {"long lines stop at the byte share", 299, 4, 3, "[Vantry] 1 line dropped"},
        {"a window within its share is copied whole", 10, 5, 5, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        ManualClock clock;
        DebugLogSink sink(dir / "vantry-debug.log",
                          {.printWindow = std::chrono::seconds(1),
                           .maxPrintedLinesPerWindow = 5,
                           .maxPrintedBytesPerWindow = 1000},
                          clock.function());
        std::vector<std::string> messages;
        for (int i = 0; i < c.written; ++i) {
            std::string message = "[Test] " + std::to_string(i) + " ";
            message.resize(c.messageBytes, 'x');
            messages.push_back(message);
        }

        testing::internal::CaptureStdout();
        for (std::size_t i = 0; i < messages.size(); ++i) {
            if (i + 1 == messages.size()) clock.now += std::chrono::milliseconds(999);
            sink.write(messages[i]);
        }
        clock.now += std::chrono::milliseconds(1);
        sink.write("[Test] next window");
        const auto printed = test::linesOf(testing::internal::GetCapturedStdout());

        std::vector<std::string> expected(messages.begin(), messages.begin() + c.printed);
        if (c.summary) expected.push_back(c.summary);
        expected.push_back("[Test] next window");
        EXPECT_EQ(printed, expected);
        EXPECT_EQ(test::linesOf(test::readFile(sink.path())).size(), messages.size() + 1)
            << "the file keeps every line";
    }
}
