/*
 * Drives a CheckpointManager over a real temporary folder: files are written, scanned and
 * captured, then undo and redo are checked by reading the disk again. The manager works away from
 * the main thread and reports back on it, so the fixture's helpers queue one operation and run the
 * main loop until its callback arrives. A scan has to come before a capture, because only scanned
 * paths are copied, and a file must be written before the capture that is to hold it. Tests also
 * look at the notifications collected in posted and at the process's debug log.
 */
#include "agent/checkpoint_manager.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/app_notifications.h"
#include "platform/debug_log.h"
#include "platform/main_queue.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class CheckpointManagerTest : public testing::Test {
  protected:
    void SetUp() override {
        // The callbacks and notifications are delivered on whichever thread MainQueue regards as
        // main. The test thread takes that role, so that running its loop in the helpers below is
        // what makes them arrive.
        MainQueue::adoptCurrentThreadAsMain();
        for (auto* notification :
             {&AppNotification::refreshPreview, &AppNotification::filesChanged}) {
            connections.push_back(notification->observe(
                [this, name = notification->name()] { posted.push_back(name); }));
        }
    }

    void TearDown() override {
        // The observers hold a pointer to this fixture, while the notifications they listen to are
        // static and outlive it. Left connected, a later post would push into a destroyed vector.
        for (auto& connection : connections) connection.disconnect();
    }

    std::string root() const { return dir.path().string(); }
    void write(const std::string& relative, const std::string& bytes) {
        test::writeFile(dir / relative, bytes);
    }
    std::string read(const std::string& relative) const { return test::readFile(dir / relative); }

    // Returns a manager whose tracked paths are already filled in, so files have to be on disk
    // before this is called. A file written afterwards is not captured until another scan has run.
    std::shared_ptr<CheckpointManager> scannedManager(const std::string& appPath = {}) {
        auto manager = CheckpointManager::create(root(), appPath);
        scan(*manager);
        return manager;
    }

    // A history S, A, B, each taken after src/App.tsx was given its name in lower case.
    std::shared_ptr<CheckpointManager> historySAB() {
        write("src/App.tsx", "s");
        auto manager = scannedManager();
        // The write comes before the capture, so checkpoint "A" holds the text "a". The loop ends
        // at index 2 with "b" on disk, equal to the newest checkpoint; an undo from there finds no
        // unsaved work to keep and simply steps to "a".
        for (const char* name : {"S", "A", "B"}) {
            write("src/App.tsx", std::string(1, static_cast<char>(std::tolower(name[0]))));
            capture(*manager, name);
        }
        return manager;
    }

    // ASSERT_TRUE can only be used in a function that returns void, and it leaves just this
    // helper. A timeout is recorded as a failure, yet the calling test goes on.
    static void scan(CheckpointManager& manager) {
        bool done = false;
        manager.scanTrackedFiles([&] { done = true; });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }));
    }

    static void capture(CheckpointManager& manager, const std::string& description) {
        bool done = false;
        manager.captureCheckpoint(description, [&] { done = true; });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }));
    }

    // Runs one undo or redo to its end and returns what it reported.
    static RestoreReport step(CheckpointManager& manager, RestoreReport::Step which) {
        std::optional<RestoreReport> report;
        const auto done = [&](const RestoreReport& result) { report = result; };
        if (which == RestoreReport::Step::undo)
            manager.undoCheckpoint(done);
        else
            manager.redoCheckpoint(done);
        // EXPECT is used because this function returns a value, which ASSERT does not allow. If
        // the callback does not arrive in time, the caller gets a default report along with the
        // recorded failure.
        EXPECT_TRUE(test::runMainLoopUntil([&] { return report.has_value(); }));
        return report.value_or(RestoreReport{});
    }
    static RestoreReport undo(CheckpointManager& manager) {
        return step(manager, RestoreReport::Step::undo);
    }
    static RestoreReport redo(CheckpointManager& manager) {
        return step(manager, RestoreReport::Step::redo);
    }

    static std::vector<std::string> descriptions(const CheckpointManager& manager) {
        std::vector<std::string> names;
        for (const auto& checkpoint : manager.checkpoints())
            names.push_back(checkpoint.description);
        return names;
    }

    static std::vector<std::string> skippedPaths(const RestoreReport& report) {
        std::vector<std::string> paths;
        for (const auto& file : report.skipped) paths.push_back(file.path);
        return paths;
    }

    // Lets every delayed notification that is due within the step delay arrive.
    static void settle() {
        bool marker = false;
        // A step's notifications are expected well before 450 ms have passed, so by the time the
        // marker runs they have arrived. That makes it meaningful to check afterwards that posted
        // is empty. Many tests also end with this wait, so that a pending notification does not
        // reach the observers of the next test in the same process.
        MainQueue::postAfter(450ms, [&] { marker = true; });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return marker; }));
    }

    // Names of the restore's own temporary files left anywhere in the tree.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            const auto name = entry.path().filename().string();
            // Asking rfind to look no further than position 0 makes this a test for the prefix.
            // The iterator does not enter linked folders, so only the project's own tree is
            // searched.
            if (name.rfind(".vantry-", 0) == 0) found.push_back(entry.path().string());
        }
        return found;
    }

    static std::string log() { return test::readFile(DebugLogSink::shared().path()); }

    test::TempDir dir;
    std::vector<sigc::connection> connections;
    std::vector<std::string> posted;
};

TEST_F(CheckpointManagerTest, EmptyAndSingleCheckpointHistoriesIgnoreUndoAndRedo) {
    write("src/App.tsx", "v0");
    auto manager = scannedManager();
    // Before the first capture the position is -1, and the first capture moves it to 0. Undo and
    // redo still call back in both states, but with moved false, no new checkpoint and, after the
    // wait, no notification.
    EXPECT_EQ(manager->currentIndex(), -1);
    EXPECT_FALSE(undo(*manager).moved);
    EXPECT_FALSE(redo(*manager).moved);
    EXPECT_EQ(manager->currentIndex(), -1);

    capture(*manager, "Session Start");
    EXPECT_EQ(manager->checkpoints().size(), 1u);
    EXPECT_EQ(manager->currentIndex(), 0);
    EXPECT_FALSE(undo(*manager).moved);
    EXPECT_FALSE(redo(*manager).moved);
    settle();
    EXPECT_EQ(manager->checkpoints().size(), 1u);
    EXPECT_EQ(manager->currentIndex(), 0);
    EXPECT_TRUE(posted.empty());
}

// The folders are walked off the main thread; a capture asked for right behind the scan,
// without waiting for it, still copies every file the scan finds (enough files that the
// reads are spread over several threads).
TEST_F(CheckpointManagerTest, ACaptureQueuedBehindTheScanCopiesEveryFileTheScanFinds) {
    constexpr int fileCount = 600;
    // The remainders spread the files over fourteen folders, seven under src and seven under lib.
    // File 9, for example, is odd and leaves 2 when divided by 7, so it becomes src/d2/f9.ts. The
    // number in each file's text makes a snapshot paired with the wrong path show up below.
    for (int i = 0; i < fileCount; ++i) {
        write(
            (i % 2 ? "src/d" : "lib/d") + std::to_string(i % 7) + "/f" + std::to_string(i) + ".ts",
            "export const v = " + std::to_string(i) + ";\n");
    }
    auto manager = CheckpointManager::create(root());
    bool scanned = false;
    manager->scanTrackedFiles([&] { scanned = true; });
    EXPECT_TRUE(manager->trackedFiles().empty()) << "the scan is queued, never inline";
    // The helper runs the loop only until the capture has called back. Finding scanned set right
    // after it shows that the scan, queued first, also reported first.
    capture(*manager, "Session Start");
    EXPECT_TRUE(scanned);

    ASSERT_EQ(manager->trackedFiles().size(), static_cast<std::size_t>(fileCount));
    const auto& snapshots = manager->checkpoints().front().fileSnapshots;
    ASSERT_EQ(snapshots.size(), static_cast<std::size_t>(fileCount));
    for (const auto& snapshot : snapshots) ASSERT_EQ(snapshot.bytes(), read(snapshot.path));
}

TEST_F(CheckpointManagerTest, ACaptureBehindTheScanReadsWhileTheMainThreadIsBusy) {
    // While a project opens the main thread is busy drawing; the "Session Start" capture
    // follows the scan on the worker without a turn of the main thread in between. The file
    // opened for reading is seen through inotify while this thread does not run its loop.
    write("src/App.tsx", "export default function App() {}\n");
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch is set before the manager exists, so no read can slip past it. IN_CLOSE_NOWRITE
    // reports a file that was opened for reading and then closed. Listing folders does not open
    // the files in them, so the event comes from the capture copying the bytes.
    ASSERT_GE(::inotify_add_watch(watch, (dir / "src/App.tsx").c_str(), IN_CLOSE_NOWRITE), 0);
    auto manager = CheckpointManager::create(root());
    bool scanned = false;
    manager->scanTrackedFiles([&] { scanned = true; });
    bool captured = false;
    manager->captureCheckpoint("Session Start", [&] { captured = true; });
    pollfd ready{watch, POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 30000), 1) << "the capture waited for the main thread";
    ::close(watch);
    // Poll has blocked this thread and no loop has run, so the scan's callback is still waiting
    // even though the capture behind it has already read the file. Both callbacks are delivered
    // once the loop runs below.
    EXPECT_FALSE(scanned);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return captured; }));
    EXPECT_TRUE(scanned);
    EXPECT_EQ(manager->trackedFiles().size(), 1u);
    EXPECT_EQ(manager->checkpoints().front().fileSnapshots.size(), 1u);
}

TEST_F(CheckpointManagerTest, CaptureRunsLaterOnTheMainQueueAndLogs) {
    write("src/App.tsx", "export default 1;\n");
    write("src/index.css", "body {}\n");
    auto manager = scannedManager();
    int changes = 0;
    // Connected after the scan, so the count covers the capture alone: one capture must give one
    // change signal, even though it copies two files.
    manager->signalChanged().connect([&] { ++changes; });

    bool done = false;
    manager->captureCheckpoint("Session Start", [&] {
        EXPECT_TRUE(MainQueue::isMainThread());
        // By the time the callback runs the checkpoint is already in the history, so a caller may
        // read it from there.
        EXPECT_EQ(manager->checkpoints().size(), 1u);
        done = true;
    });
    EXPECT_TRUE(manager->checkpoints().empty()) << "the capture is queued, never inline";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }));

    const Checkpoint& checkpoint = manager->checkpoints().front();
    EXPECT_EQ(checkpoint.description, "Session Start");
    EXPECT_EQ(checkpoint.id.size(), 36u);
    EXPECT_FALSE(checkpoint.screenshotData.has_value());
    ASSERT_EQ(checkpoint.fileSnapshots.size(), 2u);
    for (const auto& snapshot : checkpoint.fileSnapshots) {
        EXPECT_EQ(snapshot.bytes(), read(snapshot.path)) << snapshot.path;
    }
    EXPECT_EQ(changes, 1);

    capture(*manager, "Before: make it blue");
    EXPECT_NE(manager->checkpoints()[0].id, manager->checkpoints()[1].id);
    EXPECT_NE(log().find("[CheckpointManager] Captured checkpoint: Session Start, total: 1"),
              std::string::npos);
    EXPECT_NE(log().find("[CheckpointManager] Captured checkpoint: Before: make it blue, total: 2"),
              std::string::npos);
}

TEST_F(CheckpointManagerTest, WorkQueuedBeforeTheManagerIsReleasedStillCompletes) {
    write("src/App.tsx", "v0");
    auto manager = scannedManager();
    bool captured = false;
    bool stepped = false;
    manager->captureCheckpoint("Session Start", [&] { captured = true; });
    manager->undoCheckpoint([&](const RestoreReport& report) {
        EXPECT_FALSE(report.moved);
        stepped = true;
    });
    // This drops the test's own reference while both operations are still queued. The queued work
    // has to keep alive whatever it uses, and both callbacks must still run. The undo reports no
    // move because the history holds a single checkpoint and the file has not changed since.
    manager.reset();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return captured && stepped; }));
}

TEST_F(CheckpointManagerTest, UndoAndRedoWriteBackThenMoveAndNotifyLater) {
    write("src/App.tsx", "v0");
    auto manager = scannedManager();
    capture(*manager, "Session Start");
    write("src/App.tsx", "v1");
    capture(*manager, "Before: second request");

    // The position moves only once the files are written.
    std::vector<std::pair<int, std::string>> seen;
    // Each signal records the position together with what is on disk at that moment. The single
    // entry {0, "v0"} expected below shows two things: the old text was already written when the
    // position changed, and the step signalled once. A position changed too early would be
    // recorded beside "v1".
    manager->signalChanged().connect(
        [&] { seen.emplace_back(manager->currentIndex(), read("src/App.tsx")); });
    std::chrono::steady_clock::time_point movedAt;
    bool done = false;
    manager->undoCheckpoint([&](const RestoreReport& report) {
        EXPECT_TRUE(report.moved);
        EXPECT_FALSE(report.needsAlert());
        movedAt = std::chrono::steady_clock::now();
        done = true;
    });
    EXPECT_EQ(manager->currentIndex(), 1) << "the files are written off the main thread first";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }));
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{0, "v0"}}));
    EXPECT_EQ(manager->checkpoints().size(), 2u) << "nothing new on disk, nothing captured";
    EXPECT_TRUE(posted.empty()) << "the notifications come later";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return posted.size() == 2; }));
    // The time is taken in the undo's callback, so this measures the gap between the finished step
    // and its notifications. The order checked next matters too: refreshPreview comes before
    // filesChanged.
    EXPECT_GE(std::chrono::steady_clock::now() - movedAt, 290ms);
    EXPECT_EQ(posted, (std::vector<std::string>{"refreshPreview", "filesChanged"}));

    posted.clear();
    EXPECT_TRUE(redo(*manager).moved);
    EXPECT_EQ(read("src/App.tsx"), "v1");
    EXPECT_EQ(manager->currentIndex(), 1);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return posted.size() == 2; }));
    EXPECT_EQ(posted, (std::vector<std::string>{"refreshPreview", "filesChanged"}));

    posted.clear();
    EXPECT_FALSE(redo(*manager).moved);  // already at the newest
    settle();
    EXPECT_TRUE(posted.empty());
    EXPECT_NE(log().find("[CheckpointManager] Restored to checkpoint 0: Session Start"),
              std::string::npos);
    EXPECT_NE(log().find("[CheckpointManager] Restored to checkpoint 1: Before: second request"),
              std::string::npos);
}

// Steps asked for in a row run one at a time, in order, each on what the one before left.
TEST_F(CheckpointManagerTest, StepsAndCapturesRunOneAtATimeInCallOrder) {
    auto manager = historySAB();
    std::vector<std::string> order;
    const auto note = [&](const char* what) {
        // The label is copied because it is a parameter of note and is gone once note returns; the
        // list outlives the callbacks and is taken by reference. The file is read inside the
        // callback, so each entry shows the disk as that step left it.
        return [&, what](const RestoreReport&) {
            order.push_back(what + (" " + read("src/App.tsx")));
        };
    };
    // All five calls are made before the loop runs. From B at index 2 the steps go to A, to S and
    // back to A; the capture then drops B and puts C at index 2, and the last undo returns to A at
    // index 1. Had the steps all started from the position at the time of the call, the second
    // undo would have given "a" again.
    manager->undoCheckpoint(note("undo"));
    manager->undoCheckpoint(note("undo"));
    manager->redoCheckpoint(note("redo"));
    manager->captureCheckpoint("C", [&] { order.push_back("capture"); });
    manager->undoCheckpoint(note("undo"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<std::string>{"undo a", "undo s", "redo a", "capture", "undo a"}));
    EXPECT_EQ(descriptions(*manager), (std::vector<std::string>{"S", "A", "C"}));
    EXPECT_EQ(manager->currentIndex(), 1);
    settle();
}

// History S, A, B, then a capture C from different positions.
TEST_F(CheckpointManagerTest, CaptureAfterUndoDropsTheRedoSteps) {
    struct Case {
        int undos;
        std::vector<std::string> expected;
        int expectedIndex;
    };
    // A capture goes right after the current position and becomes the new end. After two undos
    // from index 2 the position is 0, so A and B are dropped and C lands at index 1. Without an
    // undo nothing is dropped and C lands at index 3.
    for (const Case& c :
         {Case{2, {"S", "C"}, 1}, Case{0, {"S", "A", "B", "C"}, 3}, Case{1, {"S", "A", "C"}, 2}}) {
        SCOPED_TRACE(c.undos);
        auto manager = historySAB();
        for (int i = 0; i < c.undos; ++i) undo(*manager);
        ASSERT_EQ(manager->currentIndex(), 2 - c.undos);

        capture(*manager, "C");
        EXPECT_EQ(descriptions(*manager), c.expected);
        EXPECT_EQ(manager->currentIndex(), c.expectedIndex);
        const std::string before = read("src/App.tsx");
        // C is the newest checkpoint, so redo has nowhere to go. The dropped steps must not be
        // reachable, and the file must stay as it was.
        EXPECT_FALSE(redo(*manager).moved);
        EXPECT_EQ(manager->currentIndex(), c.expectedIndex);
        EXPECT_EQ(read("src/App.tsx"), before);
    }
    settle();
}

// An edit made after the newest checkpoint is kept by undo and redone by redo; work done
// by hand after an undo is kept too, right after the current checkpoint, and the steps
// that could be redone stay.
TEST_F(CheckpointManagerTest, UndoKeepsWorkOnDiskWithoutDroppingRedoSteps) {
    write("src/App.tsx", "original");
    write("src/keep.ts", "same");
    auto manager = scannedManager();
    capture(*manager, "Session Start");
    capture(*manager, "Before: first edit");
    write("src/App.tsx", "first edit");  // the agent's first edit
    capture(*manager, "Before: second edit");
    write("src/App.tsx", "second edit");  // the agent's second edit, in no checkpoint yet

    // The disk holds "second edit", which differs from the checkpoint at index 2. Undo first
    // stores it as "Before Undo" at index 3 and then restores index 2, which was captured after
    // the first edit. One undo therefore takes back one edit, and not two.
    undo(*manager);
    EXPECT_EQ(read("src/App.tsx"), "first edit") << "undo reverts the latest edit only";
    EXPECT_EQ(descriptions(*manager),
              (std::vector<std::string>{"Session Start", "Before: first edit",
                                        "Before: second edit", "Before Undo"}));
    EXPECT_EQ(manager->currentIndex(), 2);

    redo(*manager);
    EXPECT_EQ(read("src/App.tsx"), "second edit");
    EXPECT_EQ(manager->currentIndex(), 3);

    // With nothing new on disk, undo steps back plainly, as often as asked.
    undo(*manager);
    undo(*manager);
    EXPECT_EQ(read("src/App.tsx"), "original");
    EXPECT_EQ(manager->currentIndex(), 1);
    EXPECT_EQ(manager->checkpoints().size(), 4u);

    // The user's own edit after an undo: kept after the current checkpoint, and the later
    // steps can still be redone, one by one.
    write("src/App.tsx", "user edit");
    // The position is 1 and the disk differs from it, so the user's text is inserted at index 2
    // and the two later checkpoints move to 3 and 4. The position stays at 1, whose text
    // "original" is written back. The three redos below then walk through indexes 2, 3 and 4.
    undo(*manager);
    EXPECT_EQ(read("src/App.tsx"), "original");
    EXPECT_EQ(descriptions(*manager),
              (std::vector<std::string>{"Session Start", "Before: first edit", "Before Undo",
                                        "Before: second edit", "Before Undo"}));
    EXPECT_EQ(manager->currentIndex(), 1);
    std::vector<std::string> redone;
    for (int i = 0; i < 3; ++i) {
        redo(*manager);
        redone.push_back(read("src/App.tsx"));
    }
    EXPECT_EQ(redone, (std::vector<std::string>{"user edit", "first edit", "second edit"}));
    EXPECT_EQ(read("src/keep.ts"), "same");

    // An edit on top of the very first checkpoint can be undone as well.
    auto fresh = scannedManager();
    capture(*fresh, "Session Start");
    write("src/App.tsx", "edited by hand");
    // The history has one entry, yet this undo has something to do: the hand edit is stored at
    // index 1 and index 0 is restored. Index 0 holds "second edit", because that was on disk when
    // this manager made its first capture.
    undo(*fresh);
    EXPECT_EQ(read("src/App.tsx"), "second edit");
    redo(*fresh);
    EXPECT_EQ(read("src/App.tsx"), "edited by hand");
    settle();
}

// The reproduction: an agent edit, Undo Change, an edit by hand, Redo Change. The hand edit
// is kept right after the current checkpoint, redo still reaches the agent's edit, and a
// later undo brings the hand edit back.
TEST_F(CheckpointManagerTest, RedoKeepsAnEditMadeByHandAfterAnUndo) {
    write("src/App.tsx", "original");
    write("src/other.ts", "untouched");
    auto manager = scannedManager();
    capture(*manager, "Session Start");
    capture(*manager, "Before: make it blue");
    write("src/App.tsx", "agent edit");
    undo(*manager);
    ASSERT_EQ(read("src/App.tsx"), "original");
    ASSERT_EQ(manager->currentIndex(), 1);

    write("src/App.tsx", "hand edit");
    // The disk no longer matches index 1, so the hand edit is stored as "Before Redo" at index 2
    // and the agent's edit moves from 2 to 3. Redo then goes to 3, past the entry it has just
    // added; stopping at 2 would only give the user the text already on disk.
    EXPECT_TRUE(redo(*manager).moved);
    EXPECT_EQ(read("src/App.tsx"), "agent edit");
    EXPECT_EQ(descriptions(*manager),
              (std::vector<std::string>{"Session Start", "Before: make it blue", "Before Redo",
                                        "Before Undo"}));
    EXPECT_EQ(manager->currentIndex(), 3);

    // Going back passes through the inserted entry: index 2 gives the hand edit and index 1 the
    // original. Two redos retrace the same way to index 3, with nothing further inserted because
    // the disk matches the position at each step.
    undo(*manager);
    EXPECT_EQ(read("src/App.tsx"), "hand edit");
    undo(*manager);
    EXPECT_EQ(read("src/App.tsx"), "original");
    redo(*manager);
    redo(*manager);
    EXPECT_EQ(read("src/App.tsx"), "agent edit");
    EXPECT_EQ(read("src/other.ts"), "untouched");

    // At the newest checkpoint there is nothing to redo: the edit on disk stays as it is.
    write("src/App.tsx", "last hand edit");
    EXPECT_FALSE(redo(*manager).moved);
    EXPECT_EQ(read("src/App.tsx"), "last hand edit");
    settle();
}

TEST_F(CheckpointManagerTest, DeletedFilesComeBackAndNewFilesAreLeftAlone) {
    write("src/App.tsx", "app");
    write("src/gone.ts", "will be deleted");
    write("src/parts/Widget.tsx", "widget");
    auto manager = scannedManager();
    capture(*manager, "Session Start");

    fs::remove(dir / "src/gone.ts");
    fs::remove_all(dir / "src/parts");
    write("src/new.ts", "created later");
    write("src/App.tsx", "app edited");
    capture(*manager, "Before: request");
    // Of the three tracked files only src/App.tsx can still be read, and a missing file is left
    // out of the snapshot without failing the capture. The new file is not counted either, as it
    // appeared after the scan.
    EXPECT_EQ(manager->checkpoints()[1].fileSnapshots.size(), 1u);
    EXPECT_FALSE(manager->tracks("src/new.ts"));

    // The two deletions end differently. The folder of src/gone.ts still exists, so the file is
    // written again, while src/parts is gone and its file is passed over. A file outside the
    // snapshot is not deleted by a restore.
    const auto report = undo(*manager);
    EXPECT_TRUE(report.moved);
    EXPECT_FALSE(report.needsAlert()) << "a vanished folder is not worth an alert";
    EXPECT_EQ(manager->currentIndex(), 0);
    EXPECT_EQ(read("src/gone.ts"), "will be deleted");
    EXPECT_EQ(read("src/App.tsx"), "app");
    EXPECT_FALSE(fs::exists(dir / "src/parts")) << "a vanished folder is not created again";
    EXPECT_EQ(read("src/new.ts"), "created later");
    EXPECT_TRUE(leftovers().empty()) << testing::PrintToString(leftovers());
    settle();
}

// Snapshots hold bytes: a file that is not text is captured, restored byte for byte, and an
// edit to it before an undo is kept for redo.
TEST_F(CheckpointManagerTest, EveryCapturedFileIsRestoredByteForByte) {
    const std::vector<std::string> notText = {
        std::string("\xff\xfe{}", 4),         // a UTF-16 byte-order mark
        std::string("\xc0\xaf", 2),           // overlong form
        std::string("\xed\xa0\x80", 3),       // a surrogate
        std::string("ok \xe2\x82", 5),        // cut off mid-character
        std::string("\xf4\x90\x80\x80", 4)};  // above U+10FFFF
    for (std::size_t i = 0; i < notText.size(); ++i) {
        write("src/data" + std::to_string(i) + ".json", notText[i]);
    }
    // The explicit length keeps the zero byte, where a string built from the bare literal would
    // stop. The strings with given lengths below need it for the same reason.
    const std::string text("caf\xc3\xa9 \xf0\x9f\x8e\xa8 nul:\0.", 16);
    write("src/text.ts", text);
    auto manager = scannedManager();
    capture(*manager, "Session Start");
    EXPECT_EQ(manager->checkpoints()[0].fileSnapshots.size(), notText.size() + 1);

    const std::string edited("\xff edited \x00\x80", 12);
    write("src/data0.json", edited);
    write("src/text.ts", "edited");
    capture(*manager, "Before: request");
    const std::string unsaved("\xfe unsaved", 9);
    write("src/data1.json", unsaved);

    // The first undo stores the unsaved bytes at index 2 and returns to index 1; the second
    // reaches index 0. This puts bytes that are not text through both ways of being stored, a
    // normal capture and the one an undo makes for itself.
    undo(*manager);  // keeps the unsaved edit, back to "Before: request"
    undo(*manager);  // back to "Session Start"
    for (std::size_t i = 0; i < notText.size(); ++i) {
        EXPECT_EQ(read("src/data" + std::to_string(i) + ".json"), notText[i]) << i;
    }
    EXPECT_EQ(read("src/text.ts"), text);

    redo(*manager);
    redo(*manager);
    EXPECT_EQ(read("src/data0.json"), edited);
    EXPECT_EQ(read("src/data1.json"), unsaved) << "the edit made before the undo came back";
    EXPECT_EQ(read("src/text.ts"), "edited");
    settle();
}

// A restore replaces only what differs, so watchers and dev servers see only real changes.
TEST_F(CheckpointManagerTest, OnlyFilesWhoseBytesDifferAreWritten) {
    for (int i = 0; i < 40; ++i) write("src/m/file" + std::to_string(i) + ".ts", "v0");
    auto manager = scannedManager();
    capture(*manager, "Session Start");
    write("src/m/file7.ts", "v1");
    capture(*manager, "Before: request");

    // Maps each file name to its inode number. A restore puts a new file in place of the old one,
    // so a changed number marks a file that was written, even where its text would look the same.
    // Comparing contents could not show a needless write.
    const auto inodes = [&] {
        std::map<std::string, ino_t> found;
        for (const auto& entry : fs::directory_iterator(dir / "src/m")) {
            struct stat info {};
            ::stat(entry.path().c_str(), &info);
            found[entry.path().filename().string()] = info.st_ino;
        }
        return found;
    };
    const auto before = inodes();
    undo(*manager);
    const auto after = inodes();
    ASSERT_EQ(before.size(), after.size());
    std::vector<std::string> replaced;
    for (const auto& [name, inode] : before) {
        if (after.at(name) != inode) replaced.push_back(name);
    }
    EXPECT_EQ(replaced, (std::vector<std::string>{"file7.ts"}));
    EXPECT_EQ(read("src/m/file7.ts"), "v0");
    settle();
}

// Scanning and restoring never follow a link out of the project, and never replace a link
// with a file: what was left alone is logged and reported, naming the files.
TEST_F(CheckpointManagerTest, LinksOutOfTheProjectAreNeverFollowed) {
    test::TempDir outside;
    test::writeFile(outside / "shared.ts", "outside text");
    test::writeFile(outside / "lib/util.ts", "outside lib");
    test::writeFile(outside / "later.ts", "outside later");
    test::writeFile(outside / "parts/Widget.tsx", "outside widget");

    write("src/App.tsx", "app v0");
    write("src/swapped.ts", "swapped v0");
    write("src/parts/Widget.tsx", "widget v0");
    write("src/inside/target.ts", "target v0");
    fs::create_symlink(outside / "shared.ts", dir / "src/shared.ts");  // a file link out
    fs::create_symlink(outside / "lib", dir / "lib");                  // a folder link out
    fs::create_symlink("inside/target.ts", dir / "src/near.ts");       // a link that stays in
    fs::create_symlink(outside.path(), dir / "src/vendor");  // a folder link below a tracked one
    fs::create_symlink(outside.path(), dir / "src/parts/deeper");  // and one further down

    auto manager = scannedManager();
    // The linked folders src/vendor and src/parts/deeper add nothing, although there are .ts files
    // behind them. The file link src/near.ts is tracked under its own name because its target lies
    // inside the project, and that target is listed separately as well.
    EXPECT_EQ(manager->trackedFiles(),
              (TrackedPaths{"src/App.tsx", "src/inside/target.ts", "src/near.ts",
                            "src/parts/Widget.tsx", "src/swapped.ts"}));
    EXPECT_NE(log().find("[CheckpointManager] Not tracking lib: it is a link that leads outside "
                         "the project"),
              std::string::npos);
    EXPECT_NE(log().find("[CheckpointManager] Not tracking src/shared.ts: it is a link that leads "
                         "outside the project"),
              std::string::npos);
    capture(*manager, "Session Start");

    // After the capture: a file becomes a link out, a folder becomes a link out, a file
    // becomes a link to nothing (and so does the link to it); the other file is edited.
    write("src/App.tsx", "app v1");
    fs::remove(dir / "src/swapped.ts");
    fs::create_symlink(outside / "later.ts", dir / "src/swapped.ts");
    fs::remove_all(dir / "src/parts");
    fs::create_symlink(outside / "parts", dir / "src/parts");
    fs::remove(dir / "src/inside/target.ts");
    fs::create_symlink("nowhere.ts", dir / "src/inside/target.ts");

    // A file with the same name as the tracked widget waits behind the new src/parts link, so a
    // restore that simply opened the stored path would overwrite it. Skipped files do not stop the
    // step: the position still moves and src/App.tsx is restored.
    const auto report = undo(*manager);
    EXPECT_TRUE(report.moved);
    EXPECT_EQ(read("src/App.tsx"), "app v0");
    std::vector<std::string> skipped = skippedPaths(report);
    // The paths are sorted so that the comparison does not depend on the order in which the
    // restore met the files.
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, (std::vector<std::string>{"src/inside/target.ts", "src/near.ts",
                                                 "src/parts/Widget.tsx", "src/swapped.ts"}));
    for (const auto& [file, text] :
         std::map<std::string, std::string>{{"shared.ts", "outside text"},
                                            {"lib/util.ts", "outside lib"},
                                            {"later.ts", "outside later"},
                                            {"parts/Widget.tsx", "outside widget"}}) {
        EXPECT_EQ(test::readFile(outside / file), text) << file;
    }
    for (const char* link : {"src/swapped.ts", "src/parts", "src/inside/target.ts", "src/near.ts"})
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link << " is still a link";
    EXPECT_TRUE(fs::is_symlink(dir / "lib"));
    // The undo found src/App.tsx edited and stored the disk as it was, at a moment when the links
    // already led out. The outside files all have the word "outside" in their text, so finding it
    // in a snapshot would mean that a capture had read through a link.
    for (const auto& checkpoint : manager->checkpoints()) {
        for (const auto& snapshot : checkpoint.fileSnapshots)
            EXPECT_EQ(snapshot.bytes().find("outside"), std::string::npos) << snapshot.path;
    }

    ASSERT_TRUE(report.needsAlert());
    EXPECT_EQ(report.alertTitle(), "Undo Change left some files as they are");
    const std::string message = report.alertMessage();
    EXPECT_NE(message.find("src/swapped.ts: it is a link that leads outside the project"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("src/inside/target.ts: it is a link that leads nowhere"),
              std::string::npos)
        << message;
    EXPECT_NE(log().find("[CheckpointManager] Not restored src/parts/Widget.tsx: it is a link "
                         "that leads outside the project"),
              std::string::npos);
    EXPECT_TRUE(leftovers().empty()) << testing::PrintToString(leftovers());
    settle();
}

// A restore that cannot write every file writes none of them: the position stays, nothing
// is announced, and the report says which file and why.
TEST_F(CheckpointManagerTest, ARestoreThatCannotWriteChangesNothing) {
    struct Fault {
        const char* name;
        std::function<void()> cause;
        std::function<void()> clear;
        const char* path;
        const char* reason;
    };
    // A full disk, as the writer meets it: the file-size limit of this process.
    rlimit normal{};
    ::getrlimit(RLIMIT_FSIZE, &normal);
    // Writing past the file-size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored the write fails with an error instead, and the manager can report it. This
    // must be in place before the limit is lowered; the old handler is put back at the end.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<Fault> faults = {
        {"no room for the file",
         [] {
             // The stored src/big.ts is 64 KiB and the limit 16 KiB, so restoring it fails
             // partway, while the few bytes of src/small.ts would still fit. That gives a restore
             // in which one file can be written and another cannot.
             rlimit small{16 * 1024, RLIM_INFINITY};
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [&normal] { ::setrlimit(RLIMIT_FSIZE, &normal); }, "src/big.ts", "File too large"},
        {"a folder in the file's place",
         [this] {
             // A folder now has the name of the file to be restored. The clear step removes it and
             // puts back "small v1", so the checks that follow can expect the same contents for
             // both faults.
             fs::remove(dir / "src/small.ts");
             write("src/small.ts/inner.txt", "x");
         },
         [this] {
             fs::remove_all(dir / "src/small.ts");
             write("src/small.ts", "small v1");
         },
         "src/small.ts", "something other than a file is in its place"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        write("src/big.ts", std::string(64 * 1024, 'b'));
        write("src/small.ts", "small v0");
        auto manager = scannedManager();
        capture(*manager, "Session Start");
        write("src/big.ts", "big v1");
        write("src/small.ts", "small v1");
        capture(*manager, "Before: request");
        posted.clear();

        fault.cause();
        const auto report = undo(*manager);
        // The size limit applies to the whole process, so it is lifted before anything else is
        // written and before an assertion can leave the test.
        fault.clear();
        EXPECT_FALSE(report.moved);
        ASSERT_TRUE(report.failure);
        EXPECT_EQ(report.failure->path, fault.path);
        EXPECT_EQ(report.failure->reason, fault.reason);
        EXPECT_EQ(report.alertTitle(), "Undo Change could not write a file");
        EXPECT_EQ(report.alertMessage(), std::string("Vantry could not write ") + fault.path +
                                             ": " + fault.reason +
                                             ".\n\nNo file was changed, and the history "
                                             "stays where it was.");
        EXPECT_EQ(read("src/big.ts"), "big v1");
        // In the first fault this file could have been written but still holds "small v1", so a
        // step that fails on one file leaves the others alone too.
        EXPECT_EQ(read("src/small.ts"), "small v1");
        EXPECT_EQ(manager->currentIndex(), 1);
        EXPECT_EQ(descriptions(*manager),
                  (std::vector<std::string>{"Session Start", "Before: request"}));
        EXPECT_TRUE(leftovers().empty()) << testing::PrintToString(leftovers());
        settle();
        EXPECT_TRUE(posted.empty());

        // Once the fault is gone, the same undo goes through.
        const auto retried = undo(*manager);
        // The same manager is used again, which shows that the failed step left it able to work:
        // the undo starts from index 1 once more and now reaches index 0.
        EXPECT_TRUE(retried.moved) << retried.alertMessage();
        EXPECT_EQ(read("src/big.ts"), std::string(64 * 1024, 'b'));
        EXPECT_EQ(read("src/small.ts"), "small v0");
        settle();
    }
    std::signal(SIGXFSZ, oldHandler);
}

TEST_F(CheckpointManagerTest, TrackedFoldersAndExtensions) {
    struct Case {
        const char* path;
        bool tracked;
    };
    // A path is tracked when its first folder is one of the known ones and its last extension is
    // one of the known ones. The extension is compared without regard to case, so data.JSON
    // counts, while archive.json.gz ends in .gz and does not. Below a tracked folder the depth is
    // free, and hidden folders and node_modules are included. server/src/index.ts fails because
    // src is not its first folder.
    const Case cases[] = {
        {"src/App.tsx", true},
        {"src/main.jsx", true},
        {"app/page.ts", true},
        {"pages/index.js", true},
        {"components/Button.tsx", true},
        {"lib/data.JSON", true},
        {"styles/theme.SCSS", true},
        {"styles/site.css", true},
        {"src/.hidden/config.ts", true},
        {"src/.eslintrc.json", true},
        {"src/node_modules/left-pad/index.js", true},
        {"src/a/b/c/d/deep.ts", true},
        {"lib/README", false},
        {"lib/tool.mjs", false},
        {"lib/notes.md", false},
        {"src/archive.json.gz", false},
        {"src/Makefile", false},
        {"index.ts", false},
        {"public/app.js", false},
        {"server/src/index.ts", false},
        {"node_modules/react/index.js", false},
    };
    for (const auto& c : cases) write(c.path, "x");
    fs::create_directories(dir / "src/looks-like.js");  // entries are not checked to be files

    auto manager = scannedManager();
    for (const auto& c : cases) {
        EXPECT_EQ(manager->tracks(c.path), c.tracked) << c.path;
    }
    // The scan goes by name, so this folder is tracked like a file. The capture below finds
    // nothing there to copy and leaves it out of the snapshot.
    EXPECT_TRUE(manager->tracks("src/looks-like.js"));

    // Scanning again adds nothing twice; files added later join only with a new scan.
    const auto before = manager->trackedFiles().size();
    // Written after the first scan, so the capture must not contain it. The second scan keeps the
    // paths it already has, which is why the count grows by exactly one.
    write("src/later.ts", "later");
    capture(*manager, "Session Start");
    for (const auto& snapshot : manager->checkpoints()[0].fileSnapshots) {
        EXPECT_NE(snapshot.path, "src/later.ts");
        EXPECT_NE(snapshot.path, "src/looks-like.js");
    }
    scan(*manager);
    EXPECT_EQ(manager->trackedFiles().size(), before + 1);
}

TEST_F(CheckpointManagerTest, MonorepoAppFoldersAreTrackedRelativeToTheRoot) {
    write("src/shared.ts", "root shared");
    write("apps/web/src/App.tsx", "web v0");
    write("apps/web/components/Nav.jsx", "nav");
    write("apps/admin/src/App.tsx", "another app");

    // The app folder is searched for the same tracked folders as the root, but its paths are
    // stored relative to the root and keep the apps/web prefix. Without it, the app's src/App.tsx
    // could not be told from one in the root's own src. The neighbouring apps/admin is not
    // searched.
    auto manager = scannedManager((dir / "apps/web").string());
    EXPECT_EQ(manager->trackedFiles(), (TrackedPaths{"apps/web/components/Nav.jsx",
                                                     "apps/web/src/App.tsx", "src/shared.ts"}));
    capture(*manager, "Session Start");
    write("apps/web/src/App.tsx", "web v1");
    capture(*manager, "Before: request");
    undo(*manager);
    EXPECT_EQ(read("apps/web/src/App.tsx"), "web v0");

    // The app being the root itself, or the root with a trailing slash, adds nothing.
    EXPECT_EQ(scannedManager(root() + "/")->trackedFiles(), (TrackedPaths{"src/shared.ts"}));

    // An app outside the root is tracked under absolute paths.
    test::TempDir elsewhere;
    test::writeFile(elsewhere / "src/main.ts", "outside v0");
    // This app lies in a different temporary folder, so no path relative to the root would stay
    // inside the root. The absolute path serves as the name in the snapshot, and undo has to write
    // to that same place.
    auto outside = scannedManager(elsewhere.path().string());
    const std::string absolute = (elsewhere / "src/main.ts").string();
    EXPECT_TRUE(outside->tracks(absolute));
    capture(*outside, "Session Start");
    test::writeFile(elsewhere / "src/main.ts", "outside v1");
    capture(*outside, "Before: request");
    undo(*outside);
    EXPECT_EQ(test::readFile(absolute), "outside v0");
    settle();
}

TEST_F(CheckpointManagerTest, RestoreReplacesFilesAtomicallyAndKeepsTheirMode) {
    ::umask(022);
    write("src/run.js", "#!/usr/bin/env node\n");
    write("src/private.ts", "secret v0");
    // The link made below points at this file. Writing through src/link.ts therefore changes the
    // target, and the restore has to put the old text there without turning the link into a plain
    // file.
    write("src/real/target.ts", "linked v0");
    write("src/recreated.ts", "recreated v0");
    fs::create_symlink("real/target.ts", dir / "src/link.ts");
    ::chmod((dir / "src/run.js").c_str(), 0755);
    ::chmod((dir / "src/private.ts").c_str(), 0600);

    auto manager = scannedManager();
    capture(*manager, "Session Start");
    write("src/run.js", "#!/usr/bin/env node\nedited\n");
    write("src/private.ts", "secret v1");
    write("src/link.ts", "linked v1");
    ::chmod((dir / "src/private.ts").c_str(), 0640);  // the user changed it meanwhile
    fs::remove(dir / "src/recreated.ts");
    capture(*manager, "Before: request");

    // The inode is noted after the edits and just before the undo, so a later difference can only
    // come from the restore.
    struct stat before {};
    ASSERT_EQ(::stat((dir / "src/private.ts").c_str(), &before), 0);
    undo(*manager);

    struct Expectation {
        const char* path;
        const char* text;
        mode_t mode;
    };
    // A file that exists keeps the mode it has at the time of the restore: src/private.ts was 0600
    // when captured but ends as 0640, the user's later choice. The deleted file has no mode to
    // keep and gets 0644, which is 0666 less the umask 022. Masking with 07777 removes the
    // file-type bits before the comparison.
    for (const auto& e : {Expectation{"src/run.js", "#!/usr/bin/env node\n", 0755},
                          Expectation{"src/private.ts", "secret v0", 0640},
                          Expectation{"src/real/target.ts", "linked v0", 0644},
                          Expectation{"src/recreated.ts", "recreated v0", 0644}}) {
        struct stat info {};
        ASSERT_EQ(::stat((dir / e.path).c_str(), &info), 0) << e.path;
        EXPECT_EQ(read(e.path), e.text) << e.path;
        EXPECT_EQ(info.st_mode & 07777, e.mode) << e.path;
    }
    EXPECT_TRUE(fs::is_symlink(dir / "src/link.ts")) << "the link still points at its target";

    // Replaced, not rewritten in place: a reader holding the old file sees it whole.
    struct stat after {};
    ASSERT_EQ(::stat((dir / "src/private.ts").c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_TRUE(leftovers().empty()) << testing::PrintToString(leftovers());
    settle();
}

// Content that did not change between captures is held once.
TEST_F(CheckpointManagerTest, UnchangedFilesShareTheirBytesAcrossCheckpoints) {
    write("src/a.ts", "a");
    write("src/b.ts", "b");
    write("src/c.ts", "c");
    auto manager = scannedManager();
    capture(*manager, "S");
    write("src/b.ts", "b2");
    capture(*manager, "A");
    undo(*manager);
    // The undo returned the disk to S, so this capture drops A and finds the same bytes that S
    // holds. It should share them, including those of src/b.ts, which held "b2" in the dropped
    // checkpoint in between.
    capture(*manager, "C");  // taken right after a restore of S

    // Looks a path up in one checkpoint and gives nullptr when that checkpoint has no such file,
    // which is checked before the first comparison.
    auto bytesOf = [&](int index, const std::string& path) -> const SharedBytes* {
        for (const auto& snapshot : manager->checkpoints()[index].fileSnapshots) {
            if (snapshot.path == path) return &snapshot.content;
        }
        return nullptr;
    };
    ASSERT_EQ(descriptions(*manager), (std::vector<std::string>{"S", "C"}));
    for (const char* path : {"src/a.ts", "src/b.ts", "src/c.ts"}) {
        ASSERT_NE(bytesOf(0, path), nullptr) << path;
        // Equal text would not be enough here. The identity tells whether two snapshots refer to
        // the same stored bytes, so a second copy with the same content would fail.
        EXPECT_EQ(bytesOf(0, path)->identity(), bytesOf(1, path)->identity()) << path;
    }

    write("src/c.ts", "c2");
    capture(*manager, "D");
    // Only the changed file gets new storage: D at index 2 shares src/a.ts with C at index 1, but
    // has its own bytes for src/c.ts.
    EXPECT_EQ(bytesOf(1, "src/a.ts")->identity(), bytesOf(2, "src/a.ts")->identity());
    EXPECT_NE(bytesOf(1, "src/c.ts")->identity(), bytesOf(2, "src/c.ts")->identity());
    EXPECT_EQ(bytesOf(2, "src/c.ts")->view(), "c2");
    settle();
}

TEST_F(CheckpointManagerTest, IdleManagerOnlyMovesItsPosition) {
    // No scan is run, so there are no tracked paths and the captures hold no files. History and
    // position must work all the same, and undo adds no entry of its own because there is no work
    // on disk to keep.
    auto manager = CheckpointManager::create("");
    capture(*manager, "Before: one");
    capture(*manager, "Before: two");
    EXPECT_TRUE(manager->checkpoints()[1].fileSnapshots.empty());
    undo(*manager);
    EXPECT_EQ(manager->currentIndex(), 0);
    EXPECT_EQ(manager->checkpoints().size(), 2u);
    // A step that writes no file still posts both notifications when the position moves. The names
    // are not cleared in between, so the redo brings the total from two to four.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return posted.size() == 2; }));
    redo(*manager);
    EXPECT_EQ(manager->currentIndex(), 1);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return posted.size() == 4; }));
}

}  // namespace
