/*
 * Checks which changed paths are let through, first by calling the filter directly and then by
 * letting a live watcher observe writes in temporary folders. The watcher tests follow one path:
 * start() launches the watcher and pumps the main loop until its stream is ready, the test changes
 * files, and further pumping lets the callback append each reported batch to a vector in the
 * fixture. Assertions read those batches as they came or merged into one set. Because changes are
 * gathered for a while before delivery, a test for something absent has to wait past that delay
 * before it looks.
 */
#include "tracking/fs_events_watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_log.h"
#include "test_support.h"
#include "tracking/fs_event_filter.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// ---- the filter ----

struct FilterCase {
    const char* relativePath;  // below the watched folder
    bool exists;               // create it first (only matters without an extension)
    bool reported;
};

// gtest finds this overload through the argument's namespace and prints the path when a row fails;
// without it the message would show the struct's raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << '"' << c.relativePath << '"'; }

class FSEventFilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FSEventFilterTable, DecidesOnThePathBelowTheWatchedFolder) {
    // The project itself lies below folders named build and dist: only the part of a path
    // below the watched folder may decide.
    test::TempDir dir;
    const fs::path root = dir.path() / "build" / "dist" / "proj";
    fs::create_directories(root);
    const FilterCase& c = GetParam();
    // A row with exists set to false leaves the disk untouched, so src/App.tsx has to be accepted
    // on its extension alone, while Dockerfile, with neither extension nor file, has to be
    // refused.
    if (c.exists) test::writeFile(root / c.relativePath, "x");

    const FSEventFilter filter(root.string() + "/");  // a trailing slash changes nothing
    EXPECT_EQ(filter.shouldProcess((root / c.relativePath).string()), c.reported);
}

// Each row runs as a test of its own in a fresh temporary folder, so a file made for one row
// cannot decide another. The .js rows below node_modules, dist and build carry a watched
// extension, so only the folder rule can turn them away.
INSTANTIATE_TEST_SUITE_P(
    Cases, FSEventFilterTable,
    ::testing::Values(
        FilterCase{"src/App.tsx", false, true},  // a removed or renamed-away source still counts
        FilterCase{"src/App.TS", false, true},   // extensions compare in lower case
        FilterCase{"README.md", true, true}, FilterCase{"styles/site.scss", true, true},
        FilterCase{"node_modules/react/index.js", true, false},
        FilterCase{"packages/ui/node_modules/x/index.js", true, false},
        FilterCase{".git/config", true, false}, FilterCase{".git/HEAD", true, false},
        FilterCase{"dist/bundle.js", true, false}, FilterCase{"app/build/out.js", true, false},
        FilterCase{".next/server/page.js", true, false}, FilterCase{"src/.DS_Store", true, false},
        FilterCase{"src/builder.ts", true, true},  // a component must match whole
        FilterCase{"src/distance/km.ts", true, true}, FilterCase{"npm-debug.log", true, false},
        FilterCase{"Cargo.lock", true, false}, FilterCase{"package-lock.json", true, false},
        FilterCase{"yarn.lock", true, false}, FilterCase{"pnpm-lock.yaml", true, false},
        FilterCase{"public/logo.png", true, false},  // not a watched extension
        FilterCase{"Makefile", true, true},          // no extension: kept while it exists
        FilterCase{"Dockerfile", false, false},      // ... and dropped once it is gone
        FilterCase{".env", true, true},              // a leading dot starts no extension
        FilterCase{"notes.", true, true}));

// No file has to exist here, because .js is a watched extension. With no watched prefix to cut
// off, the whole path counts: node_modules refuses the first one, and nothing in the second is
// ignored.
TEST(FSEventFilter, PathsOutsideTheWatchedFolderAreJudgedWhole) {
    const FSEventFilter filter("/home/u/proj");
    EXPECT_FALSE(filter.shouldProcess("/home/u/node_modules/x.js"));
    EXPECT_TRUE(filter.shouldProcess("/home/u/other/x.js"));
    // A sibling whose name merely starts like the watched folder is outside it.
    EXPECT_FALSE(filter.shouldProcess("/home/u/proj-build/build/x.js"));
}

TEST(FSEventFilter, PathExtensionFollowsTheLastComponent) {
    EXPECT_EQ(FSEventFilter::pathExtension("/a/b.tar.gz"), "gz");
    EXPECT_EQ(FSEventFilter::pathExtension("/a/.scratch.tiff"), "tiff");
    EXPECT_EQ(FSEventFilter::pathExtension("/a/.env"), "");
    EXPECT_EQ(FSEventFilter::pathExtension("/a/scratch."), "");
    EXPECT_EQ(FSEventFilter::pathExtension("/a/lib.d/Makefile"), "");
    EXPECT_EQ(FSEventFilter::pathExtension("/a/App.TSX"), "TSX");
}

// The argument is relative to the watched folder, so the empty string is that folder itself, which
// stays watched although it lies below one named build. One ignored component at any depth is
// enough: apps/web/node_modules/react is ignored because of its third.
TEST(FSEventFilter, IgnoredFoldersAreTheComponentPatterns) {
    const FSEventFilter filter("/w/build/proj");
    EXPECT_FALSE(filter.isIgnoredFolder(""));
    EXPECT_FALSE(filter.isIgnoredFolder("src"));
    EXPECT_FALSE(filter.isIgnoredFolder("src/builds"));
    EXPECT_FALSE(filter.isIgnoredFolder("logs.log"));  // suffixes name files, not folders
    EXPECT_TRUE(filter.isIgnoredFolder("node_modules"));
    EXPECT_TRUE(filter.isIgnoredFolder("apps/web/node_modules/react"));
    EXPECT_TRUE(filter.isIgnoredFolder(".git"));
    EXPECT_TRUE(filter.isIgnoredFolder("src/__pycache__"));
}

TEST(FSEventFilter, KeepsChangedFilesOfABatchAndTurnsLostEventsIntoTheWholeProject) {
    const std::string root = "/w/proj";
    const FSEventFilter filter(root);
    using F = TreeEvent;
    const std::vector<TreeEvent> batch = {
        {root + "/src", F::created | F::isFolder},       // a folder's own event
        {root + "/src/a.ts", F::isFile},                 // no change flag
        {root + "/src/b.ts", F::removed | F::isFile},    // gone, but a source file
        {root + "/src/c.png", F::modified | F::isFile},  // not watched
        {root, F::overflow},                             // events were lost
        {root + "/src/d.tsx", F::renamed | F::isFile},
        {root, F::overflow},  // reported once
        {root + "/node_modules/e.js", F::created | F::isFile},
    };
    // Eight events shrink to three paths in order of arrival. An overflow contributes the path it
    // carries, here the watched folder, at the place where it first occurred, and the second
    // overflow adds nothing.
    EXPECT_EQ(filter.acceptedPaths(batch),
              (std::vector<std::string>{root + "/src/b.ts", root, root + "/src/d.tsx"}));
}

// ---- the watcher on real inotify ----

class FSEventsWatcherTest : public ::testing::Test {
  protected:
    // Members are destroyed in reverse order of declaration, so batches would go before watcher,
    // whose callback appends to it. Releasing the watcher here ends the callbacks while the vector
    // still exists.
    void TearDown() override { watcher.reset(); }

    // A failed ASSERT leaves only start() and not the calling test, and gtest allows these macros
    // only in functions that return void.
    void start(const fs::path& root) {
        watcher = std::make_shared<FSEventsWatcher>();
        // The vector has no lock, so the callback must run on the thread that pumps the main loop,
        // the same one that reads batches in the tests.
        watcher->startWatching(root.string(), [this](const std::vector<std::string>& paths) {
            batches.push_back(paths);
        });
        ASSERT_TRUE(watcher->isWatching());
        // isWatching is already true when startWatching returns, but the stream becomes ready
        // later. The changes under test are made after this wait, so that they fall within the
        // running stream.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return watcher->isStreamReady(); }));
    }

    // Merging hides repeated paths and batch boundaries, so a test about either has to read
    // batches itself.
    std::set<std::string> reported() const {
        std::set<std::string> all;
        for (const auto& batch : batches) all.insert(batch.begin(), batch.end());
        return all;
    }

    // Succeeds once each path has turned up in some batch, however they are spread, and ignores
    // additional paths. The batches pile up from the start of the test, so a path reported earlier
    // satisfies a later wait at once; wait for a fresh name instead.
    bool waitForReports(const std::vector<fs::path>& paths) {
        return test::runMainLoopUntil([&] {
            const auto all = reported();
            for (const auto& path : paths) {
                if (!all.count(path.string())) return false;
            }
            return true;
        });
    }

    test::TempDir dir;
    std::shared_ptr<FSEventsWatcher> watcher;
    std::vector<std::vector<std::string>> batches;
};

TEST_F(FSEventsWatcherTest, ABurstOfSavesIsReportedOnceInOneBatch) {
    test::writeFile(dir / "src/App.tsx", "0");
    start(dir.path());

    for (int save = 1; save <= 10; ++save) {
        test::writeFile(dir / "src/App.tsx", std::to_string(save));
        // save % 3 runs through 1, 2 and 0, so the ten rounds make twenty writes to just four
        // files: App.tsx and part0 to part2.
        test::writeFile(dir / ("src/part" + std::to_string(save % 3) + ".ts"), "x");
    }
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !batches.empty(); }));
    test::runMainLoopFor(1500ms);  // long enough for a second batch to show up

    ASSERT_EQ(batches.size(), 1u);
    const std::set<std::string> batch(batches[0].begin(), batches[0].end());
    EXPECT_EQ(batch.size(), batches[0].size()) << "a path reported twice in one batch";
    EXPECT_EQ(batch, (std::set<std::string>{
                         (dir / "src/App.tsx").string(), (dir / "src/part0.ts").string(),
                         (dir / "src/part1.ts").string(), (dir / "src/part2.ts").string()}));
}

TEST_F(FSEventsWatcherTest, RemovalsAndBothSidesOfARenameAreReported) {
    test::writeFile(dir / "src/gone.ts", "x");
    test::writeFile(dir / "src/old.tsx", "x");
    test::writeFile(dir / "Makefile", "all:");
    test::writeFile(dir / "logo.png", "x");
    start(dir.path());

    // What must not be reported goes first, so it would have arrived by the time the rest
    // does.
    fs::remove(dir / "Makefile");  // no extension and nothing there any more
    test::writeFile(dir / "logo.png", "y");
    // These folders stay empty, so the only thing that could be reported is their own creation,
    // which is not a file change.
    fs::create_directories(dir / "empty/folder");
    fs::remove(dir / "src/gone.ts");
    fs::rename(dir / "src/old.tsx", dir / "src/new.tsx");

    ASSERT_TRUE(waitForReports({dir / "src/gone.ts", dir / "src/old.tsx", dir / "src/new.tsx"}));
    const auto all = reported();
    EXPECT_FALSE(all.count((dir / "Makefile").string()));
    EXPECT_FALSE(all.count((dir / "logo.png").string()));
    EXPECT_FALSE(all.count((dir / "empty").string()));
    EXPECT_FALSE(all.count((dir / "empty/folder").string()));
}

TEST_F(FSEventsWatcherTest, FilesWrittenIntoNewFoldersBeforeTheirWatchExistsAreSeen) {
    start(dir.path());
    std::vector<fs::path> expected;
    // mkdir -p and an immediate write, several times over, so the write often lands before
    // the watcher has got round to watching the new folders.
    for (int i = 0; i < 20; ++i) {
        // Two new levels appear at once, and inotify watches single folders, not trees. When x.ts
        // is written before b has its watch, no event tells of it, so the watcher has to look into
        // a new folder for files that are already there.
        const fs::path folder = dir / ("a" + std::to_string(i)) / "b";
        fs::create_directories(folder);
        test::writeFile(folder / "x.ts", "x");
        expected.push_back(folder / "x.ts");
    }
    EXPECT_TRUE(waitForReports(expected));
    // The new folders are watched from now on.
    test::writeFile(dir / "a0/b/y.ts", "y");
    EXPECT_TRUE(waitForReports({dir / "a0/b/y.ts"}));
}

TEST_F(FSEventsWatcherTest, AProjectBelowFoldersNamedBuildAndDistIsWatched) {
    const fs::path root = dir / "build" / "dist" / "my-app";
    test::writeFile(root / "src/main.ts", "1");
    start(root);
    test::writeFile(root / "src/main.ts", "2");
    // Writing this file also creates the folder new, so the test covers both a folder present at
    // the start and one added later below the same root.
    test::writeFile(root / "src/new/Button.tsx", "3");
    EXPECT_TRUE(waitForReports({root / "src/main.ts", root / "src/new/Button.tsx"}));
}

TEST_F(FSEventsWatcherTest, StoppingWithABatchPendingReportsNothing) {
    start(dir.path());
    test::writeFile(dir / "a.ts", "x");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return watcher->pendingChangeCount() > 0; }));

    // The stop has to come while a path is collected but not yet delivered; without the wait
    // above, an empty result would say nothing about dropping a pending batch.
    watcher->stopWatching();
    EXPECT_EQ(watcher->pendingChangeCount(), 0u);
    EXPECT_FALSE(watcher->isWatching());
    // A stop forgets the path as well, whereas a start that fails keeps it, as the last test of
    // the watcher shows.
    EXPECT_FALSE(watcher->watchPath().has_value());
    test::writeFile(dir / "b.ts", "x");
    test::runMainLoopFor(1500ms);  // past the debounce of the dropped batch
    EXPECT_TRUE(batches.empty());
}

TEST_F(FSEventsWatcherTest, ARestartDropsTheOldStreamsPathsAndWatchesTheNewFolder) {
    test::TempDir other;
    start(dir.path());
    test::writeFile(dir / "old.ts", "x");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return watcher->pendingChangeCount() > 0; }));

    // Starting again without a stop must replace the folder and discard what the old stream had
    // pending.
    watcher->startWatching(other.path().string(), [this](const std::vector<std::string>& paths) {
        batches.push_back(paths);
    });
    // Readiness has to mean the new stream. A value left over from the old one would let new.ts be
    // written before its folder is watched.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return watcher->isStreamReady(); }));
    test::writeFile(other / "new.ts", "x");
    ASSERT_TRUE(waitForReports({other / "new.ts"}));
    // old.ts was pending at the restart, so it gets extra time to turn up late in a batch of its
    // own.
    test::runMainLoopFor(700ms);
    EXPECT_FALSE(reported().count((dir / "old.ts").string()));
}

TEST_F(FSEventsWatcherTest, NothingInsideIgnoredFoldersIsWatchedOrReported) {
    test::writeFile(dir / "node_modules/react/index.js", "1");
    test::writeFile(dir / "node_modules/react/cjs/react.js", "1");
    test::writeFile(dir / ".git/objects/ab/cd", "1");
    test::writeFile(dir / "src/App.tsx", "1");
    start(dir.path());

    auto watchesInsideIgnored = [&] {
        for (const auto& folder : watcher->watchedFolders()) {
            if (folder.find("/node_modules") != std::string::npos ||
                folder.find("/.git") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(watchesInsideIgnored());
    // Exactly two folders hold a watch, the root first and then src. inotify limits the number of
    // watches per user, and a large node_modules tree could use up many of them.
    EXPECT_EQ(watcher->watchedFolders(),
              (std::vector<std::string>{dir.path().string(), (dir / "src").string()}));

    test::writeFile(dir / "node_modules/react/index.js", "2");
    test::writeFile(dir / "node_modules/left-pad/lib/index.js", "1");  // a new package
    test::writeFile(dir / "src/node_modules/local/x.js", "1");         // a new nested one
    test::writeFile(dir / ".git/index.json", "1");
    // Written last as a marker: once it is reported, the earlier writes have had their chance too,
    // and the further 700 ms allow for stragglers.
    test::writeFile(dir / "src/done.ts", "1");
    ASSERT_TRUE(waitForReports({dir / "src/done.ts"}));
    test::runMainLoopFor(700ms);

    for (const auto& path : reported()) {
        EXPECT_EQ(path.find("node_modules"), std::string::npos) << path;
        EXPECT_EQ(path.find(".git/"), std::string::npos) << path;
    }
    // Asked again because src/node_modules was created inside a watched folder, where the watcher
    // notices new folders and must still decline this one.
    EXPECT_FALSE(watchesInsideIgnored());
}

TEST_F(FSEventsWatcherTest, ADestroyedWatcherIsNeverCalledBackWhileWritesGoOn) {
    start(dir.path());
    std::atomic<bool> writing{true};
    // The thread uses dir and writing by reference, and destroying a std::thread that was not
    // joined ends the process. Keep ASSERT macros out of the stretch up to the join, since they
    // would return early.
    std::thread writer([&] {
        for (int i = 0; writing; ++i)
            test::writeFile(dir / ("f" + std::to_string(i % 50) + ".ts"), "x");
    });
    test::runMainLoopUntil([&] { return watcher->pendingChangeCount() > 0; });
    watcher.reset();  // its stream thread is still busy with the writes
    test::runMainLoopFor(1000ms);
    writing = false;
    writer.join();
    EXPECT_TRUE(batches.empty());
}

TEST_F(FSEventsWatcherTest, LogsItsLifecycle) {
    const auto logPath = DebugLogSink::shared().path();
    // The log is shared by the whole process, so only the text after this length belongs to the
    // test.
    const std::size_t before = test::readFile(logPath).size();
    start(dir.path());
    // A single file, so that the count in the expected line is 1 even if creating and writing it
    // raise several events.
    test::writeFile(dir / "a.ts", "x");
    ASSERT_TRUE(waitForReports({dir / "a.ts"}));
    watcher->stopWatching();
    watcher->stopWatching();  // nothing to stop: logs nothing

    const std::string log = test::readFile(logPath).substr(before);
    for (const std::string& line : {std::string("[FSEventsWatcher] Initialized"),
                                    "[FSEventsWatcher] Starting to watch: " + dir.path().string(),
                                    std::string("[FSEventsWatcher] Event stream started"),
                                    std::string("[FSEventsWatcher] Reporting 1 changed files")}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    const auto stopped = log.find("[FSEventsWatcher] Event stream stopped");
    ASSERT_NE(stopped, std::string::npos);
    // The search resumes one character after the first match, so a second line from the repeated
    // stop would be found.
    EXPECT_EQ(log.find("[FSEventsWatcher] Event stream stopped", stopped + 1), std::string::npos);
}

TEST_F(FSEventsWatcherTest, AFolderThatCannotBeWatchedFailsToStartAndNeverReports) {
    // start() cannot be used here, because it asserts that watching has begun.
    watcher = std::make_shared<FSEventsWatcher>();
    watcher->startWatching(
        (dir / "missing").string(),
        [this](const std::vector<std::string>& paths) { batches.push_back(paths); });
    EXPECT_FALSE(watcher->isWatching());
    // The requested path is kept although nothing is being watched, so a path alone does not mean
    // that a stream is running.
    EXPECT_EQ(watcher->watchPath(), (dir / "missing").string());
    const std::string log = test::readFile(DebugLogSink::shared().path());
    EXPECT_NE(log.find("[FSEventsWatcher] Failed to create event stream"), std::string::npos);
}
