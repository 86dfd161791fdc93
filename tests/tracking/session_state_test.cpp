#include "tracking/session_state.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/debug_log.h"
#include "platform/main_queue.h"
#include "test_support.h"

using namespace vantry;

namespace {

// Runs the main queue until everything queued before this call has been applied.
void applyQueued() {
    bool done = false;
    MainQueue::post([&] { done = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }));
}

std::string logText() { return test::readFile(DebugLogSink::shared().path()); }

FileChange change(std::string path, int added, int removed) {
    return FileChange{.path = std::move(path), .added = added, .removed = removed};
}

struct Row {
    std::string path;
    int added;
    int removed;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& row) {
    return os << row.path << " +" << row.added << " -" << row.removed;
}

std::vector<Row> rows(const std::vector<ChangedFile>& files) {
    std::vector<Row> result;
    for (const auto& file : files) result.push_back({file.path, file.added, file.removed});
    return result;
}

// The instance is process-wide, so every test starts from a cleared session.
class SessionStateTest : public testing::Test {
  protected:
    void SetUp() override {
        MainQueue::adoptCurrentThreadAsMain();
        state.clearSession();
        applyQueued();
    }

    SessionState& state = SessionState::shared();
};

TEST_F(SessionStateTest, MutatorsApplyOnALaterTurnOfTheMainQueue) {
    state.recordChange(ChangeSource::inAppChat, {change("src/App.tsx", 0, 0)}, std::nullopt,
                       "Make the header blue");
    state.updateUncommittedChanges({change("src/App.tsx", 1, 1)});
    state.resetForProject("/projects/a", std::nullopt, true);
    EXPECT_TRUE(state.sessionChanges().empty());
    EXPECT_TRUE(state.uncommittedChanges().empty());
    EXPECT_FALSE(state.currentProjectPath());

    int notifications = 0;
    auto connection = state.signalChanged().connect([&] { ++notifications; });
    applyQueued();
    connection.disconnect();
    EXPECT_EQ(notifications, 3);
    // The reset came last, so it emptied both lists again.
    EXPECT_TRUE(state.sessionChanges().empty());
    EXPECT_TRUE(state.uncommittedChanges().empty());
    EXPECT_EQ(state.currentProjectPath(), "/projects/a");
    EXPECT_TRUE(state.isGitRepo());
}

TEST_F(SessionStateTest, ChangesFromAnotherThreadApplyInCallOrder) {
    const GitBaseline baseline{.commitHash = "abc", .projectPath = "/projects/b"};
    std::thread writer([&] {
        state.resetForProject("/projects/a", std::nullopt, false);
        state.updateUncommittedChanges({change("stale.ts", 1, 0)});
        state.clearSession();
        state.resetForProject("/projects/b", baseline, true);
        state.recordChange(ChangeSource::terminal, {change("a.ts", 1, 0)}, "abc", "commit");
        state.updateUncommittedChanges({change("b.ts", 2, 0)});
    });
    writer.join();
    applyQueued();

    EXPECT_EQ(state.currentProjectPath(), "/projects/b");
    ASSERT_TRUE(state.projectBaseline());
    EXPECT_EQ(state.projectBaseline()->commitHash, "abc");
    EXPECT_TRUE(state.isGitRepo());
    ASSERT_EQ(state.sessionChanges().size(), 1u);
    EXPECT_EQ(state.sessionChanges()[0].commitHash, "abc");
    ASSERT_EQ(state.uncommittedChanges().size(), 1u);
    EXPECT_EQ(state.uncommittedChanges()[0].path, "b.ts");
}

TEST_F(SessionStateTest, ClearThenResetEndsInTheResetState) {
    state.resetForProject("/projects/old", GitBaseline{.commitHash = "111"}, true);
    state.updateUncommittedChanges({change("x", 1, 1)});
    applyQueued();

    state.clearSession();
    state.resetForProject("/projects/new", GitBaseline{.commitHash = "222"}, true);
    applyQueued();
    EXPECT_EQ(state.currentProjectPath(), "/projects/new");
    EXPECT_EQ(state.projectBaseline()->commitHash, "222");
    EXPECT_TRUE(state.sessionChanges().empty());
    EXPECT_TRUE(state.uncommittedChanges().empty());

    state.clearSession();
    applyQueued();
    EXPECT_FALSE(state.currentProjectPath());
    EXPECT_FALSE(state.projectBaseline());
    EXPECT_FALSE(state.isGitRepo());
}

TEST_F(SessionStateTest, RecordChangeStoresFilesAndLogsAShortDescription) {
    const std::string before = logText();
    state.recordChange(ChangeSource::inAppChat, {}, std::nullopt, "nothing named");
    const std::string description = "Refactor the navigation bar into components";  // 44
    state.recordChange(ChangeSource::terminal, {change("a.ts", 1, 0), change("b.ts", 2, 1)},
                       "deadbeef", description + "!");
    applyQueued();

    ASSERT_EQ(state.sessionChanges().size(), 1u);
    const auto& record = state.sessionChanges()[0];
    EXPECT_EQ(record.source, ChangeSource::terminal);
    EXPECT_EQ(record.files.size(), 2u);
    EXPECT_EQ(record.commitHash, "deadbeef");
    EXPECT_EQ(record.description, description + "!");

    const std::string added = logText().substr(before.size());
    EXPECT_NE(added.find("[SessionState] Recorded change: Terminal - 2 files - " +
                         description.substr(0, 30) + "\n"),
              std::string::npos)
        << added;
    EXPECT_EQ(added.find("Recorded change: In-App Chat"), std::string::npos) << added;
}

TEST_F(SessionStateTest, ResetAndUpdateLogLines) {
    const std::string before = logText();
    state.resetForProject("/projects/plain", std::nullopt, false);
    state.updateUncommittedChanges({});
    state.resetForProject("/projects/git", GitBaseline{.commitHash = "0123abc"}, true);
    state.clearSession();
    applyQueued();
    const std::string added = logText().substr(before.size());
    for (const char* line : {"[SessionState] Reset for project: /projects/plain, git: false, "
                             "baseline: none\n",
                             "[SessionState] Updated uncommitted changes: 0 files\n",
                             "[SessionState] Reset for project: /projects/git, git: true, "
                             "baseline: 0123abc\n",
                             "[SessionState] Session cleared\n"}) {
        EXPECT_NE(added.find(line), std::string::npos) << line << "\nin:\n" << added;
    }
}

TEST_F(SessionStateTest, AllChangedFilesMergesSumsAndSorts) {
    EXPECT_TRUE(state.allChangedFiles().empty());

    const std::string composed = "caf\xc3\xa9.ts";     // é as one code point
    const std::string decomposed = "cafe\xcc\x81.ts";  // e + combining acute
    state.recordChange(
        ChangeSource::inAppChat,
        {change("src/a.tsx", 3, 1), change("src/Z.tsx", 0, 0), change(composed, 1, 0)},
        std::nullopt, "edit");
    state.recordChange(ChangeSource::inAppChat, {change("src/a.tsx", 1, 1)}, std::nullopt, "again");
    state.updateUncommittedChanges(
        {change("src/a.tsx", 2, 0), change("README.md", 4, 4), change(decomposed, 0, 2)});
    applyQueued();

    const auto first = state.allChangedFiles();
    EXPECT_EQ(
        rows(first),
        (std::vector<Row>{
            {"README.md", 4, 4}, {composed, 1, 2}, {"src/Z.tsx", 0, 0}, {"src/a.tsx", 6, 2}}));
    const auto second = state.allChangedFiles();
    EXPECT_EQ(rows(second), rows(first));
    for (size_t i = 0; i < first.size(); ++i) EXPECT_NE(first[i].id, second[i].id);
}

}  // namespace
