#include "agent/checkpoint_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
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
        MainQueue::adoptCurrentThreadAsMain();
        const auto start = std::chrono::steady_clock::now();
        for (auto* notification :
             {&AppNotification::refreshPreview, &AppNotification::filesChanged}) {
            connections.push_back(notification->observe([this, name = notification->name(), start] {
                posted.push_back(name);
                postedAfter.push_back(std::chrono::steady_clock::now() - start);
            }));
        }
    }

    void TearDown() override {
        for (auto& connection : connections) connection.disconnect();
    }

    std::string root() const { return dir.path().string(); }
    void write(const std::string& relative, const std::string& text) {
        test::writeFile(dir / relative, text);
    }
    std::string read(const std::string& relative) const { return test::readFile(dir / relative); }

    std::shared_ptr<CheckpointManager> scannedManager(const std::string& appPath = {}) {
        auto manager = CheckpointManager::create(root(), appPath);
        manager->scanTrackedFiles();
        return manager;
    }

    static void capture(CheckpointManager& manager, const std::string& description) {
        bool done = false;
        manager.captureCheckpoint(description, [&] { done = true; });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }));
    }

    static std::vector<std::string> descriptions(const CheckpointManager& manager) {
        std::vector<std::string> names;
        for (const auto& checkpoint : manager.checkpoints())
            names.push_back(checkpoint.description);
        return names;
    }

    // Lets every delayed notification that is due within the step delay arrive.
    static void settle() {
        bool marker = false;
        MainQueue::postAfter(450ms, [&] { marker = true; });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return marker; }));
    }

    test::TempDir dir;
    std::vector<sigc::connection> connections;
    std::vector<std::string> posted;
    std::vector<std::chrono::steady_clock::duration> postedAfter;
};

TEST_F(CheckpointManagerTest, EmptyAndSingleCheckpointHistoriesIgnoreUndoAndRedo) {
    write("src/App.tsx", "v0");
    auto manager = scannedManager();
    EXPECT_EQ(manager->currentIndex(), -1);
    manager->undoCheckpoint();
    manager->redoCheckpoint();
    EXPECT_EQ(manager->currentIndex(), -1);

    capture(*manager, "Session Start");
    EXPECT_EQ(manager->checkpoints().size(), 1u);
    EXPECT_EQ(manager->currentIndex(), 0);
    manager->undoCheckpoint();
    manager->redoCheckpoint();
    settle();
    EXPECT_EQ(manager->checkpoints().size(), 1u);
    EXPECT_EQ(manager->currentIndex(), 0);
    EXPECT_TRUE(posted.empty());
}

TEST_F(CheckpointManagerTest, CaptureRunsLaterOnTheMainQueueAndLogs) {
    write("src/App.tsx", "export default 1;\n");
    write("src/index.css", "body {}\n");
    auto manager = scannedManager();
    int changes = 0;
    manager->signalChanged().connect([&] { ++changes; });

    bool done = false;
    manager->captureCheckpoint("Session Start", [&] {
        EXPECT_TRUE(MainQueue::isMainThread());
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
        EXPECT_EQ(snapshot.text(), read(snapshot.path)) << snapshot.path;
    }
    EXPECT_EQ(changes, 1);

    capture(*manager, "Before: make it blue");
    EXPECT_NE(manager->checkpoints()[0].id, manager->checkpoints()[1].id);
    const std::string log = test::readFile(DebugLogSink::shared().path());
    EXPECT_NE(log.find("[CheckpointManager] Captured checkpoint: Session Start, total: 1"),
              std::string::npos);
    EXPECT_NE(log.find("[CheckpointManager] Captured checkpoint: Before: make it blue, total: 2"),
              std::string::npos);
}

TEST_F(CheckpointManagerTest, CaptureQueuedBeforeTheManagerIsReleasedStillCompletes) {
    write("src/App.tsx", "v0");
    auto manager = scannedManager();
    bool done = false;
    manager->captureCheckpoint("Session Start", [&] { done = true; });
    manager.reset();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return done; }));
}

TEST_F(CheckpointManagerTest, UndoAndRedoWriteBackAndNotifyLater) {
    write("src/App.tsx", "v0");
    auto manager = scannedManager();
    capture(*manager, "Session Start");
    write("src/App.tsx", "v1");
    capture(*manager, "Before: second request");

    const auto undoneAt = std::chrono::steady_clock::now();
    manager->undoCheckpoint();
    EXPECT_EQ(read("src/App.tsx"), "v0");
    EXPECT_EQ(manager->currentIndex(), 0);
    EXPECT_EQ(manager->checkpoints().size(), 2u) << "nothing new on disk, nothing captured";
    EXPECT_TRUE(posted.empty()) << "the notifications come later";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return posted.size() == 2; }));
    EXPECT_EQ(posted, (std::vector<std::string>{"refreshPreview", "filesChanged"}));
    EXPECT_GE(std::chrono::steady_clock::now() - undoneAt, 290ms);

    posted.clear();
    manager->redoCheckpoint();
    EXPECT_EQ(read("src/App.tsx"), "v1");
    EXPECT_EQ(manager->currentIndex(), 1);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return posted.size() == 2; }));
    EXPECT_EQ(posted, (std::vector<std::string>{"refreshPreview", "filesChanged"}));

    posted.clear();
    manager->redoCheckpoint();  // already at the newest
    settle();
    EXPECT_TRUE(posted.empty());
    const std::string log = test::readFile(DebugLogSink::shared().path());
    EXPECT_NE(log.find("[CheckpointManager] Restored to checkpoint 0: Session Start"),
              std::string::npos);
    EXPECT_NE(log.find("[CheckpointManager] Restored to checkpoint 1: Before: second request"),
              std::string::npos);
}

// History S, A, B (each taken after an edit), then a capture C from different positions.
TEST_F(CheckpointManagerTest, CaptureAfterUndoDropsTheRedoSteps) {
    struct Case {
        int undos;
        std::vector<std::string> expected;
        int expectedIndex;
    };
    for (const Case& c :
         {Case{2, {"S", "C"}, 1}, Case{0, {"S", "A", "B", "C"}, 3}, Case{1, {"S", "A", "C"}, 2}}) {
        SCOPED_TRACE(c.undos);
        write("src/App.tsx", "s");
        auto manager = scannedManager();
        capture(*manager, "S");
        write("src/App.tsx", "a");
        capture(*manager, "A");
        write("src/App.tsx", "b");
        capture(*manager, "B");
        for (int i = 0; i < c.undos; ++i) manager->undoCheckpoint();
        ASSERT_EQ(manager->currentIndex(), 2 - c.undos);

        capture(*manager, "C");
        EXPECT_EQ(descriptions(*manager), c.expected);
        EXPECT_EQ(manager->currentIndex(), c.expectedIndex);
        const std::string before = read("src/App.tsx");
        manager->redoCheckpoint();
        EXPECT_EQ(manager->currentIndex(), c.expectedIndex);
        EXPECT_EQ(read("src/App.tsx"), before);
    }
    settle();
}

// The mend: an edit made after the newest checkpoint is kept by undo and redone by redo.
TEST_F(CheckpointManagerTest, UndoKeepsTheLatestEditForRedo) {
    write("src/App.tsx", "original");
    write("src/keep.ts", "same");
    auto manager = scannedManager();
    capture(*manager, "Session Start");
    capture(*manager, "Before: first edit");
    write("src/App.tsx", "first edit");  // the agent's first edit
    capture(*manager, "Before: second edit");
    write("src/App.tsx", "second edit");  // the agent's second edit, in no checkpoint yet

    manager->undoCheckpoint();
    EXPECT_EQ(read("src/App.tsx"), "first edit") << "undo reverts the latest edit only";
    EXPECT_EQ(descriptions(*manager),
              (std::vector<std::string>{"Session Start", "Before: first edit",
                                        "Before: second edit", "Before Undo"}));
    EXPECT_EQ(manager->currentIndex(), 2);

    manager->redoCheckpoint();
    EXPECT_EQ(read("src/App.tsx"), "second edit");
    EXPECT_EQ(manager->currentIndex(), 3);

    // With nothing new on disk, undo steps back plainly, as often as asked.
    manager->undoCheckpoint();
    manager->undoCheckpoint();
    EXPECT_EQ(read("src/App.tsx"), "original");
    EXPECT_EQ(manager->currentIndex(), 1);
    EXPECT_EQ(manager->checkpoints().size(), 4u);

    // The user's own edit after an undo: kept too, and the old redo steps go, as for any
    // capture.
    write("src/App.tsx", "user edit");
    manager->undoCheckpoint();
    EXPECT_EQ(read("src/App.tsx"), "original");
    EXPECT_EQ(descriptions(*manager),
              (std::vector<std::string>{"Session Start", "Before: first edit", "Before Undo"}));
    EXPECT_EQ(manager->currentIndex(), 1);
    manager->redoCheckpoint();
    EXPECT_EQ(read("src/App.tsx"), "user edit");
    EXPECT_EQ(read("src/keep.ts"), "same");

    // An edit on top of the very first checkpoint can be undone as well.
    auto fresh = scannedManager();
    capture(*fresh, "Session Start");
    write("src/App.tsx", "edited by hand");
    fresh->undoCheckpoint();
    EXPECT_EQ(read("src/App.tsx"), "user edit");
    fresh->redoCheckpoint();
    EXPECT_EQ(read("src/App.tsx"), "edited by hand");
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
    EXPECT_EQ(manager->checkpoints()[1].fileSnapshots.size(), 1u);
    EXPECT_EQ(manager->trackedFiles().count("src/new.ts"), 0u);

    manager->undoCheckpoint();
    EXPECT_EQ(manager->currentIndex(), 0);
    EXPECT_EQ(read("src/gone.ts"), "will be deleted");
    EXPECT_EQ(read("src/App.tsx"), "app");
    EXPECT_FALSE(fs::exists(dir / "src/parts")) << "a vanished folder is not created again";
    EXPECT_EQ(read("src/new.ts"), "created later");

    // The restore left nothing of its own behind.
    for (const auto& entry : fs::directory_iterator(dir / "src")) {
        EXPECT_EQ(entry.path().filename().string().rfind(".vantry-", 0), std::string::npos)
            << entry.path();
    }
    settle();
}

TEST_F(CheckpointManagerTest, FilesThatAreNotUtf8AreNeverCapturedNorRestored) {
    const std::vector<std::string> notText = {
        std::string("\xff\xfe{}", 4),         // a UTF-16 byte-order mark
        std::string("\xc0\xaf", 2),           // overlong form
        std::string("\xed\xa0\x80", 3),       // a surrogate
        std::string("ok \xe2\x82", 5),        // cut off mid-character
        std::string("\xf4\x90\x80\x80", 4)};  // above U+10FFFF
    for (std::size_t i = 0; i < notText.size(); ++i) {
        write("src/data" + std::to_string(i) + ".json", notText[i]);
    }
    write("src/text.ts", std::string("caf\xc3\xa9 \xf0\x9f\x8e\xa8 nul:\0.", 16));
    auto manager = scannedManager();
    EXPECT_EQ(manager->trackedFiles().size(), notText.size() + 1);
    capture(*manager, "Session Start");
    ASSERT_EQ(manager->checkpoints()[0].fileSnapshots.size(), 1u);
    EXPECT_EQ(manager->checkpoints()[0].fileSnapshots[0].path, "src/text.ts");

    write("src/data0.json", "\xff changed");
    write("src/text.ts", "edited");
    capture(*manager, "Before: request");
    manager->undoCheckpoint();
    EXPECT_EQ(read("src/text.ts"), std::string("caf\xc3\xa9 \xf0\x9f\x8e\xa8 nul:\0.", 16));
    EXPECT_EQ(read("src/data0.json"), "\xff changed");
    settle();
}

TEST_F(CheckpointManagerTest, TrackedFoldersAndExtensions) {
    struct Case {
        const char* path;
        bool tracked;
    };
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
        EXPECT_EQ(manager->trackedFiles().count(c.path), c.tracked ? 1u : 0u) << c.path;
    }
    EXPECT_EQ(manager->trackedFiles().count("src/looks-like.js"), 1u);

    // Scanning again adds nothing twice; files added later join only with a new scan.
    const auto before = manager->trackedFiles().size();
    write("src/later.ts", "later");
    capture(*manager, "Session Start");
    for (const auto& snapshot : manager->checkpoints()[0].fileSnapshots) {
        EXPECT_NE(snapshot.path, "src/later.ts");
        EXPECT_NE(snapshot.path, "src/looks-like.js");
    }
    manager->scanTrackedFiles();
    EXPECT_EQ(manager->trackedFiles().size(), before + 1);
}

TEST_F(CheckpointManagerTest, MonorepoAppFoldersAreTrackedRelativeToTheRoot) {
    write("src/shared.ts", "root shared");
    write("apps/web/src/App.tsx", "web v0");
    write("apps/web/components/Nav.jsx", "nav");
    write("apps/admin/src/App.tsx", "another app");

    auto manager = scannedManager((dir / "apps/web").string());
    EXPECT_EQ(manager->trackedFiles(),
              (std::unordered_set<std::string>{"src/shared.ts", "apps/web/src/App.tsx",
                                               "apps/web/components/Nav.jsx"}));
    capture(*manager, "Session Start");
    write("apps/web/src/App.tsx", "web v1");
    capture(*manager, "Before: request");
    manager->undoCheckpoint();
    EXPECT_EQ(read("apps/web/src/App.tsx"), "web v0");

    // The app being the root itself, or the root with a trailing slash, adds nothing.
    EXPECT_EQ(scannedManager(root() + "/")->trackedFiles(),
              (std::unordered_set<std::string>{"src/shared.ts"}));

    // An app outside the root is tracked under absolute paths.
    test::TempDir elsewhere;
    test::writeFile(elsewhere / "src/main.ts", "outside v0");
    auto outside = scannedManager(elsewhere.path().string());
    const std::string absolute = (elsewhere / "src/main.ts").string();
    EXPECT_EQ(outside->trackedFiles().count(absolute), 1u);
    capture(*outside, "Session Start");
    test::writeFile(elsewhere / "src/main.ts", "outside v1");
    capture(*outside, "Before: request");
    outside->undoCheckpoint();
    EXPECT_EQ(test::readFile(absolute), "outside v0");
    settle();
}

TEST_F(CheckpointManagerTest, RestoreReplacesFilesAtomicallyAndKeepsTheirMode) {
    ::umask(022);
    write("src/run.js", "#!/usr/bin/env node\n");
    write("src/private.ts", "secret v0");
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

    struct stat before {};
    ASSERT_EQ(::stat((dir / "src/private.ts").c_str(), &before), 0);
    manager->undoCheckpoint();

    struct Expectation {
        const char* path;
        const char* text;
        mode_t mode;
    };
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
    settle();
}

// The mend: content that did not change between captures is held once.
TEST_F(CheckpointManagerTest, UnchangedFilesShareTheirTextAcrossCheckpoints) {
    write("src/a.ts", "a");
    write("src/b.ts", "b");
    write("src/c.ts", "c");
    auto manager = scannedManager();
    capture(*manager, "S");
    write("src/b.ts", "b2");
    capture(*manager, "A");
    manager->undoCheckpoint();
    capture(*manager, "C");  // taken right after a restore of S

    auto textOf = [&](int index, const std::string& path) -> const std::string* {
        for (const auto& snapshot : manager->checkpoints()[index].fileSnapshots) {
            if (snapshot.path == path) return snapshot.content.get();
        }
        return nullptr;
    };
    ASSERT_EQ(descriptions(*manager), (std::vector<std::string>{"S", "C"}));
    for (const char* path : {"src/a.ts", "src/b.ts", "src/c.ts"}) {
        ASSERT_NE(textOf(0, path), nullptr) << path;
        EXPECT_EQ(textOf(0, path), textOf(1, path)) << path;
    }

    write("src/c.ts", "c2");
    capture(*manager, "D");
    EXPECT_EQ(textOf(1, "src/a.ts"), textOf(2, "src/a.ts"));
    EXPECT_NE(textOf(1, "src/c.ts"), textOf(2, "src/c.ts"));
    EXPECT_EQ(*textOf(2, "src/c.ts"), "c2");
    settle();
}

TEST_F(CheckpointManagerTest, IdleManagerOnlyMovesItsPosition) {
    auto manager = CheckpointManager::create("");
    capture(*manager, "Before: one");
    capture(*manager, "Before: two");
    EXPECT_TRUE(manager->checkpoints()[1].fileSnapshots.empty());
    manager->undoCheckpoint();
    EXPECT_EQ(manager->currentIndex(), 0);
    EXPECT_EQ(manager->checkpoints().size(), 2u);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return posted.size() == 2; }));
    manager->redoCheckpoint();
    EXPECT_EQ(manager->currentIndex(), 1);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return posted.size() == 4; }));
}

}  // namespace
