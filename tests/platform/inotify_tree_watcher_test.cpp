/*
 * Drives a recursive inotify watcher over real temporary folders and checks its events and its
 * list of watched folders. The watcher calls the recorder's handler on its own thread, the test
 * thread waits on the recorder's condition variable, and a mutex guards what both touch. Tests
 * that change the tree first wait until the watcher is ready. Where an event must not come, they
 * first wait for a later one, since absence means little before the queue has been read that far.
 * Recorders are declared before their watchers and so outlive them.
 */
#include "platform/inotify_tree_watcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Collects the batches the watcher's thread hands over; the first batch can be held on that
// thread until released, which lets the kernel's queue fill up behind it.
class Recorder {
  public:
    explicit Recorder(bool holdFirstBatch = false) : holding_(holdFirstBatch) {}

    InotifyTreeWatcher::BatchHandler handler() {
        return [this](std::vector<TreeEvent> batch) {
            std::unique_lock lock(mutex_);
            events_.insert(events_.end(), batch.begin(), batch.end());
            changed_.notify_all();
            if (holding_) {
                held_ = true;
                changed_.notify_all();
                // Waiting gives up the mutex, so the test thread can still get in to see held_ and
                // to call release. holding_ is not set again, so later batches pass straight
                // through.
                changed_.wait(lock, [&] { return !holding_; });
            }
        };
    }

    bool waitUntilHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return held_; });
    }

    void release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }

    // Waits until an event for path carries all of flags.
    bool waitFor(const fs::path& path, std::uint32_t flags) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return seenLocked(path, flags); });
    }

    // With flags left at 0, any event for the path counts.
    bool seen(const fs::path& path, std::uint32_t flags = 0) {
        std::lock_guard lock(mutex_);
        return seenLocked(path, flags);
    }

  private:
    // The caller must hold mutex_. The asked-for bits have to be together in one event; further
    // bits in it do not matter, and bits spread over two events do not add up.
    bool seenLocked(const fs::path& path, std::uint32_t flags) const {
        for (const auto& event : events_) {
            if (event.path == path.string() && (event.flags & flags) == flags) return true;
        }
        return false;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TreeEvent> events_;
    bool holding_;
    bool held_ = false;
};

bool waitUntilReady(const InotifyTreeWatcher& watcher) {
    return test::runMainLoopUntil([&] { return watcher.isReady(); });
}

std::uint64_t maxQueuedEvents() {
    std::ifstream in("/proc/sys/fs/inotify/max_queued_events");
    // Stays 0 when the file cannot be read, which makes the overflow test skip itself.
    std::uint64_t value = 0;
    in >> value;
    return value;
}

}  // namespace

TEST(InotifyTreeWatcher, AnOverflowReportsTheRootAndWatchesFoldersMadeMeanwhile) {
    const std::uint64_t queueLimit = maxQueuedEvents();
    if (queueLimit == 0 || queueLimit > 200000) GTEST_SKIP() << "queue limit " << queueLimit;

    test::TempDir dir;
    fs::create_directories(dir / "many");
    Recorder recorder(/*holdFirstBatch=*/true);
    auto watcher = InotifyTreeWatcher::start(dir.path().string(), {}, recorder.handler());
    ASSERT_TRUE(watcher);
    ASSERT_TRUE(waitUntilReady(*watcher));

    // This write sets off the batch that blocks the watcher's thread, so that nothing drains the
    // queue during the loop.
    test::writeFile(dir / "gate.ts", "x");
    ASSERT_TRUE(recorder.waitUntilHeld());
    // Each empty file created is two events (created, closed after writing): more than the
    // kernel keeps while the watcher's thread is held.
    for (std::uint64_t i = 0; i < queueLimit / 2 + 100; ++i) {
        // With a limit of 16384, for instance, the loop makes 8292 files and so 16584 events.
        const int fd = ::open((dir / "many" / std::to_string(i)).c_str(),
                              O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // Made once the queue is full, so no event tells of these folders; the watcher has to find
    // them by listing the tree again.
    fs::create_directories(dir / "late/inner");
    recorder.release();

    EXPECT_TRUE(recorder.waitFor(dir.path(), TreeEvent::overflow));
    // Folders that appeared while events were lost are watched all the same.
    test::writeFile(dir / "late/inner/x.ts", "x");
    EXPECT_TRUE(recorder.waitFor(dir / "late/inner/x.ts", TreeEvent::isFile | TreeEvent::created));
}

TEST(InotifyTreeWatcher, AFolderRenamedInsideTheTreeReportsItsFilesUnderBothNamesAndKeepsWatching) {
    test::TempDir dir;
    test::writeFile(dir / "src/old/a.ts", "x");
    test::writeFile(dir / "src/old/sub/b.ts", "x");
    Recorder recorder;
    auto watcher = InotifyTreeWatcher::start(dir.path().string(), {}, recorder.handler());
    ASSERT_TRUE(watcher);
    ASSERT_TRUE(waitUntilReady(*watcher));

    // The kernel reports only the move of the folder itself, so the events for the files beneath
    // it have to come from the watcher.
    fs::rename(dir / "src/old", dir / "src/new");
    constexpr auto renamedFile = TreeEvent::renamed | TreeEvent::isFile;
    for (const char* path :
         {"src/old/a.ts", "src/old/sub/b.ts", "src/new/a.ts", "src/new/sub/b.ts"}) {
        EXPECT_TRUE(recorder.waitFor(dir / path, renamedFile)) << path;
    }
    test::writeFile(dir / "src/new/sub/c.ts", "x");
    EXPECT_TRUE(recorder.waitFor(dir / "src/new/sub/c.ts", TreeEvent::created));
    // An inotify watch stays with the folder through a rename, so a path remembered from before
    // the move would show up here.
    EXPECT_FALSE(recorder.seen(dir / "src/old/sub/c.ts"));
    EXPECT_EQ(
        watcher->watchedFolders(),
        (std::vector<std::string>{dir.path().string(), (dir / "src").string(),
                                  (dir / "src/new").string(), (dir / "src/new/sub").string()}));
}

TEST(InotifyTreeWatcher, FoldersMovedInAreListedAndFoldersMovedOutAreForgotten) {
    test::TempDir dir;
    test::TempDir outside;
    test::writeFile(dir / "leaving/stay.ts", "x");
    test::writeFile(outside / "arriving/deep/in.ts", "x");
    Recorder recorder;
    auto watcher = InotifyTreeWatcher::start(dir.path().string(), {}, recorder.handler());
    ASSERT_TRUE(watcher);
    ASSERT_TRUE(waitUntilReady(*watcher));

    // A rename works only within one file system, so both temporary folders must lie on the same
    // one.
    fs::rename(outside / "arriving", dir / "arrived");
    fs::rename(dir / "leaving", outside / "left");
    EXPECT_TRUE(recorder.waitFor(dir / "arrived/deep/in.ts", TreeEvent::isFile));

    // Writes in the folder that left must not come back under its old name.
    test::writeFile(outside / "left/later.ts", "x");
    // Written after later.ts: once this event has arrived, one for the earlier write would have
    // been recorded too.
    test::writeFile(dir / "arrived/deep/sentinel.ts", "x");
    ASSERT_TRUE(recorder.waitFor(dir / "arrived/deep/sentinel.ts", TreeEvent::created));
    EXPECT_FALSE(recorder.seen(dir / "leaving/later.ts"));
    EXPECT_EQ(watcher->watchedFolders(),
              (std::vector<std::string>{dir.path().string(), (dir / "arrived").string(),
                                        (dir / "arrived/deep").string()}));
}

TEST(InotifyTreeWatcher, TurnedDownFoldersAreNeitherWatchedNorListed) {
    test::TempDir dir;
    test::writeFile(dir / "vendor/lib/x.js", "x");
    InotifyTreeWatcher::Options options;
    // Folders come in relative to the root. vendor and whatever lies below it are turned down, and
    // so is src/skip; a skip directly in the root would pass, for lack of the slash.
    options.watchFolder = [](const std::string& folder) {
        return folder != "vendor" && folder.rfind("vendor/", 0) != 0 &&
               folder.find("/skip") == std::string::npos;
    };
    Recorder recorder;
    auto watcher = InotifyTreeWatcher::start(dir.path().string(), options, recorder.handler());
    ASSERT_TRUE(watcher);
    ASSERT_TRUE(waitUntilReady(*watcher));
    EXPECT_EQ(watcher->watchedFolders(), std::vector<std::string>{dir.path().string()});

    fs::create_directories(dir / "src/skip/deeper");
    test::writeFile(dir / "src/skip/deeper/x.ts", "x");
    test::writeFile(dir / "src/kept.ts", "x");
    ASSERT_TRUE(recorder.waitFor(dir / "src/kept.ts", TreeEvent::isFile));
    EXPECT_FALSE(recorder.seen(dir / "src/skip/deeper/x.ts"));
    EXPECT_EQ(watcher->watchedFolders(),
              (std::vector<std::string>{dir.path().string(), (dir / "src").string()}));
}

TEST(InotifyTreeWatcher, AMissingRootFailsToStartWithAReason) {
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(InotifyTreeWatcher::start((dir / "missing").string(), {}, {}, &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}
