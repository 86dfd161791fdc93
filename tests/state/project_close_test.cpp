// Closing a project, or dropping the whole application state, while the project's
// background work is still running: whatever completes later finds the session gone and
// touches nothing of it. The same program also runs built with AddressSanitizer
// (asan_state_project_close_test), where a completion that reached released memory ends the
// run with a report.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "agent/agent_bridge.h"
#include "agent/checkpoint_manager.h"
#include "git/git_manager.h"
#include "git_repo.h"
#include "platform/main_queue.h"
#include "platform/process_group_registry.h"
#include "project/dependency_manager.h"
#include "project/dev_server.h"
#include "project/project_file_index.h"
#include "state/app_state.h"
#include "state/project_session.h"
#include "stub_npm.h"
#include "test_support.h"
#include "tracking/git_diff_tracker.h"
#include "tracking/session_state.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Screen = AppState::Screen;

namespace {

enum class Ending { closeProject, destroyState };

std::string endingName(const testing::TestParamInfo<Ending>& info) {
    return info.param == Ending::closeProject ? "Closed" : "StateDestroyed";
}

// A Vite app in the folder; `installed` puts its packages in place so no install runs. Its
// development server runs but never becomes ready.
ProjectInfo writeProject(const fs::path& root, bool installed) {
    test::writeFile(root / "package.json",
                    R"({"name": "app", "devDependencies": {"vite": "5.4.11"}})");
    test::writeFile(root / "package-lock.json", "{}");
    test::writeFile(root / "src" / "App.jsx", "export const App = () => null;\n");
    if (installed) fs::create_directories(root / "node_modules" / "vite");
    ProjectInfo info;
    info.path = root.string();
    info.name = "app";
    info.framework = ProjectInfo::Framework::vite;
    info.devCommand = "'" + test::nodeExecutable + "' -e 'setInterval(() => {}, 1000)'";
    info.port = test::freeLoopbackPort();
    return info;
}

class ProjectCloseTest : public testing::TestWithParam<Ending> {
  protected:
    void SetUp() override { test::runMainLoopFor(1ms); }  // this thread is the main thread

    void makeState(AppState::Options options = {}) {
        options.readinessInterval = 5ms;
        state = std::make_unique<AppState>(std::move(options));
    }

    // Ends the project the way this case says, at once, before anything queued can run.
    void endProject() {
        if (GetParam() == Ending::closeProject)
            state->closeProject(false);
        else
            state.reset();
    }

    // Runs what the main queue holds now, then what that queued in turn, a few rounds deep.
    void drainMainQueue() {
        for (int round = 0; round < 3; ++round) {
            bool reached = false;
            MainQueue::post([&] { reached = true; });
            ASSERT_TRUE(test::runMainLoopUntil([&] { return reached; }));
        }
    }

    // After a close the state is back on the start screen and holds nothing of the project.
    void expectNothingLeft() {
        if (!state) return;
        EXPECT_EQ(state->currentScreen(), Screen::open);
        EXPECT_FALSE(state->loadError());
        EXPECT_FALSE(state->session());
    }

    test::TempDir root;
    std::unique_ptr<AppState> state;
};

TEST_P(ProjectCloseTest, ADiscoveryStillRunning) {
    const ProjectInfo info = writeProject(root.path(), true);
    // Discovery finds the app only once the test lets it finish.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> finished = false;
    AppState::Options options;
    options.discover = [released, &finished, info](const std::string&) {
        released.wait();
        finished = true;
        return ProjectDiscovery{ProjectDiscovery::SingleApp{info}};
    };
    makeState(std::move(options));
    state->loadProject(root.path().string());

    endProject();
    release.set_value();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return finished.load(); }));
    drainMainQueue();
    expectNothingLeft();
}

TEST_P(ProjectCloseTest, AnInstallStillRunning) {
    test::StubNpm npm("sleep 30; mkdir -p node_modules/vite");
    const ProjectInfo info = writeProject(root.path(), false);
    makeState();
    state->startProject(info, root.path().string());
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            const auto& installer = state->dependencyManager();
            return installer &&
                   installer->frontendStatus().kind == DependencyStatus::Kind::installing;
        },
        30s));
    const std::shared_ptr<DependencyManager> installer = state->dependencyManager();
    const std::weak_ptr<ProjectSession> session = state->session();

    endProject();
    EXPECT_TRUE(session.expired()) << "ending the project releases its session";
    // The stopped install ends its run with false, and nobody is left to act on it.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return installer->frontendStatus().kind == DependencyStatus::Kind::failed; }, 30s));
    drainMainQueue();
    expectNothingLeft();
    EXPECT_FALSE(installer->isComplete());
}

TEST_P(ProjectCloseTest, TheSessionStartCaptureStillQueued) {
    const ProjectInfo info = writeProject(root.path(), true);
    makeState();
    // The capture waits on the main queue; the pipeline's next step waits for it.
    state->startProject(info, root.path().string());
    const std::shared_ptr<DependencyManager> installer = state->dependencyManager();
    const std::weak_ptr<CheckpointManager> checkpoints = state->checkpointManager();

    endProject();
    EXPECT_TRUE(checkpoints.expired());
    drainMainQueue();
    expectNothingLeft();
    EXPECT_EQ(installer->currentStep(), "Checking dependencies...")
        << "the pipeline never went on to the installer";
}

// The git baseline is recorded in the background; a session that ended meanwhile gets
// neither the rest of its tracking nor its "Session Start" capture.
TEST_P(ProjectCloseTest, TheGitBaselineStillRunning) {
    const ProjectInfo info = writeProject(root.path(), true);
    test::gitInit(root.path());
    test::gitCommitAll(root.path(), "Initial commit");
    makeState();
    state->startProject(info, root.path().string());
    const std::weak_ptr<GitDiffTracker> tracker = state->gitDiffTracker();
    const std::weak_ptr<CheckpointManager> checkpoints = state->checkpointManager();
    EXPECT_FALSE(state->gitManager()) << "the rest of the tracking waits for the baseline";

    endProject();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tracker.expired(); }, 30s));
    drainMainQueue();
    expectNothingLeft();
    EXPECT_TRUE(checkpoints.expired());
    EXPECT_FALSE(SessionState::shared().currentProjectPath()) << "no session state was set";
    EXPECT_FALSE(SessionState::shared().projectBaseline());
}

TEST_P(ProjectCloseTest, GitRefreshesStillRunning) {
    const ProjectInfo info = writeProject(root.path(), true);
    test::writeFile(root / ".gitignore", "node_modules/\n");
    test::gitInit(root.path());
    test::gitCommitAll(root.path(), "Initial commit");
    test::writeFile(root / "src" / "App.jsx", "export const App = () => <p>changed</p>;\n");
    makeState();

    // Tracking starts the git manager's first status refresh; the diff tracker's refresh
    // follows a change on disk.
    state->startProject(info, root.path().string());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->gitManager() != nullptr; }));
    state->gitDiffTracker()->refreshUncommittedChanges();
    const std::weak_ptr<ProjectSession> session = state->session();
    const std::weak_ptr<GitManager> manager = state->gitManager();
    const std::weak_ptr<GitDiffTracker> tracker = state->gitDiffTracker();

    endProject();
    EXPECT_TRUE(session.expired());
    // A refresh may hold its service until its git run ends; then nothing holds it.
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return manager.expired() && tracker.expired(); }, 30s));
    drainMainQueue();
    expectNothingLeft();
    EXPECT_TRUE(SessionState::shared().uncommittedChanges().empty())
        << "a refresh of the ended project published its changes";
}

TEST_P(ProjectCloseTest, TheBridgeSetUpAndTheReadinessWaitStillRunning) {
    // The bridge's package install takes a moment; a node that ran would leave a mark.
    test::TempDir tools;
    test::writeFile(tools / "npm", "#!/bin/sh\nsleep 1\nmkdir -p node_modules\n");
    test::writeFile(tools / "node", "#!/bin/sh\ntouch '" + (tools / "node-ran").string() + "'\n");
    fs::permissions(tools / "npm", fs::perms::owner_all);
    fs::permissions(tools / "node", fs::perms::owner_all);
    AppState::Options options;
    options.makeAgentBridge = [&](const std::string& apiKey) {
        AgentBridge::Options bridge;
        bridge.nodeLocations = {(tools / "node").string()};
        bridge.npmPath = (tools / "npm").string();
        bridge.resourcesDirectory = fs::path(VANTRY_TEST_FIXTURES) / "agent" / "bridge";
        return AgentBridge::create(apiKey, bridge);
    };
    const ProjectInfo info = writeProject(root.path(), true);
    makeState(std::move(options));
    state->setApiKey("sk-ant-test-key");

    // The servers and the bridge start together; the server never becomes ready.
    state->startProject(info, root.path().string());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->agentBridge() != nullptr; }, 30s));
    ASSERT_TRUE(state->agentBridge()->isSettingUp());
    const std::weak_ptr<AgentBridge> bridge = state->agentBridge();
    const std::weak_ptr<DevServer> server = state->devServer();

    endProject();
    EXPECT_TRUE(server.expired());
    // The set-up holds the bridge until it has run to its end.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return bridge.expired(); }, 30s));
    drainMainQueue();
    expectNothingLeft();
    EXPECT_FALSE(fs::exists(tools / "node-ran")) << "the ended project's bridge was launched";
    EXPECT_TRUE(test::runMainLoopUntil(
        [] { return ProcessGroupRegistry::shared().liveGroups().empty(); }, 30s))
        << "the development server outlived its project";
}

INSTANTIATE_TEST_SUITE_P(Ending, ProjectCloseTest,
                         testing::Values(Ending::closeProject, Ending::destroyState), endingName);

// The chat panel's file index goes with the panel when the project closes, possibly in the
// middle of its scan.
TEST(ProjectCloseIndex, AScanStillRunningWhenItsIndexGoes) {
    test::runMainLoopFor(1ms);
    test::TempDir root;
    for (int folder = 0; folder < 40; ++folder)
        for (int file = 0; file < 50; ++file)
            test::writeFile(
                root / ("src" + std::to_string(folder)) / ("File" + std::to_string(file) + ".tsx"),
                "");
    std::weak_ptr<ProjectFileIndex> released = ProjectFileIndex::create(root.path().string());
    EXPECT_TRUE(released.expired());

    // A later scan of the same folder ends after the first one has stopped or ended.
    const auto later = ProjectFileIndex::create(root.path().string());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return later->files().size() == 2000; }, 30s));
}

}  // namespace
