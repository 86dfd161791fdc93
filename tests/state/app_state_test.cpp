#include "state/app_state.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "agent/agent_bridge.h"
#include "agent/checkpoint_manager.h"
#include "git/git_manager.h"
#include "platform/app_notifications.h"
#include "platform/defaults_store.h"
#include "platform/git_runner.h"
#include "project/app_selection_store.h"
#include "project/dependency_manager.h"
#include "project/dev_server.h"
#include "state/project_session.h"
#include "storage/recent_projects.h"
#include "stub_npm.h"
#include "test_support.h"
#include "tracking/fs_events_watcher.h"
#include "tracking/git_diff_tracker.h"
#include "tracking/session_state.h"

using namespace vantry;
using namespace std::chrono_literals;
using Screen = AppState::Screen;

namespace {

const std::string devServerScript = std::string(VANTRY_TEST_FIXTURES) + "/servers/dev_server.js";

bool acceptsConnections(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return open;
}

// A Vite app whose dev script starts the stand-in server on the given port and says it is
// ready. With installed = true it already has its node_modules, so no install runs.
void writeApp(const std::filesystem::path& folder, const std::string& name, int port,
              bool installed, const std::string& say = "ready") {
    std::string dev = "node " + devServerScript + " --listen --port " + std::to_string(port);
    if (!say.empty()) dev += " --say " + say;
    test::writeFile(folder / "package.json", R"({"name": ")" + name + R"(", "scripts": {"dev": ")" +
                                                 dev +
                                                 R"("}, "devDependencies": {"vite": "5.4.11"}})");
    if (installed) std::filesystem::create_directories(folder / "node_modules" / "vite");
}

// Records every screen the state passes through.
struct ScreenRecorder {
    explicit ScreenRecorder(AppState& state) : state(state), last(state.currentScreen()) {
        connection = state.signalChanged().connect([this] {
            if (this->state.currentScreen() != last) {
                last = this->state.currentScreen();
                screens.push_back(last);
            }
        });
    }
    ~ScreenRecorder() { connection.disconnect(); }
    AppState& state;
    Screen last;
    std::vector<Screen> screens;
    sigc::connection connection;
};

bool recentHas(const std::string& path) {
    for (const auto& project : RecentProjects::loadRecentProjects()) {
        if (project.path == path) return true;
    }
    return false;
}

}  // namespace

TEST(AppState, OneAppPassesThroughInstallingToTheCanvasAndClosingStopsItsServer) {
    test::TempDir root;
    const int port = test::freeLoopbackPort();
    writeApp(root.path(), "solo", port, true);

    AppState state;
    ScreenRecorder recorder(state);
    state.loadProject(root.path());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 30s));

    EXPECT_EQ(recorder.screens, (std::vector<Screen>{Screen::loading, Screen::installing,
                                                     Screen::loading, Screen::canvas}));
    ASSERT_TRUE(state.devServer());
    EXPECT_TRUE(state.devServer()->isReady());
    ASSERT_TRUE(state.projectInfo());
    EXPECT_EQ(state.projectInfo()->port, port);
    EXPECT_TRUE(recentHas(root.path()));
    // npm echoes the script line, phrase and all, a moment before the server listens.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return acceptsConnections(port); }));

    const std::weak_ptr<ProjectSession> session = state.session();
    ASSERT_FALSE(session.expired());
    state.closeProject(false);
    EXPECT_TRUE(session.expired()) << "closing releases the session and everything in it";
    EXPECT_EQ(state.currentScreen(), Screen::open);
    EXPECT_FALSE(state.devServer());
    EXPECT_FALSE(state.projectInfo());
    EXPECT_TRUE(state.dependencyManager()) << "the installer stays until the next start";
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !acceptsConnections(port); }))
        << "the server's whole process group is stopped";
}

TEST(AppState, MonorepoStopsInThePickerAndContinuesWithTheChosenAppUnderTheRoot) {
    test::TempDir root;
    test::writeFile(root / "turbo.json", "{}");
    const int webPort = test::freeLoopbackPort();
    writeApp(root / "apps" / "web", "web", webPort, true);
    writeApp(root / "apps" / "admin", "admin", test::freeLoopbackPort(), true);
    std::filesystem::create_directories(root / "node_modules" / "vite");

    AppState state;
    state.loadProject(root.path());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state.currentScreen() == Screen::appPicker; }));
    ASSERT_EQ(state.discoveredApps().size(), 2u);
    EXPECT_EQ(state.discoveredApps()[0].name, "admin");
    EXPECT_EQ(state.pendingProjectPath(), root.path().string());

    const DiscoveredApp web = state.discoveredApps()[1];
    state.selectApp(web);
    EXPECT_TRUE(state.discoveredApps().empty());
    EXPECT_FALSE(state.pendingProjectPath());
    EXPECT_EQ(AppSelectionStore::selectedApps(DefaultsStore::standard()).at(root.path().string()),
              web.path);

    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 30s));
    EXPECT_EQ(state.devServer()->projectPath(), web.path);
    EXPECT_TRUE(recentHas(root.path())) << "recent projects remember the root, not the app";
    EXPECT_FALSE(recentHas(web.path));
    state.closeProject(false);
}

TEST(AppState, SelectingAnAppWithoutAPendingFolderDoesNothing) {
    AppState state;
    const Screen before = state.currentScreen();
    DiscoveredApp app;
    app.path = "/nowhere";
    app.name = "nowhere";
    state.selectApp(app);
    test::runMainLoopFor(50ms);
    EXPECT_EQ(state.currentScreen(), before);
    EXPECT_FALSE(state.projectInfo());
}

TEST(AppState, AFolderWithoutAnAppReturnsToTheStartScreenWithTheReason) {
    test::TempDir root;
    AppState state;
    state.loadProject(root.path());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state.loadError().has_value(); }));
    EXPECT_EQ(state.currentScreen(), Screen::open);
    EXPECT_EQ(
        *state.loadError(),
        "Couldn't find a React project in this folder. Try selecting the folder that contains "
        "your project files.");
    EXPECT_FALSE(state.projectInfo());
}

TEST(AppState, AFailedInstallShowsTheFailureAndStartsNothing) {
    test::StubNpm npm("echo 'npm ERR! broken' >&2; exit 1");
    test::TempDir root;
    const int port = test::freeLoopbackPort();
    writeApp(root.path(), "broken", port, false);
    test::writeFile(root / "package-lock.json", "{}");

    AppState state;
    state.loadProject(root.path());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state.loadError().has_value(); }, 30s));
    EXPECT_EQ(state.currentScreen(), Screen::open);
    EXPECT_EQ(*state.loadError(),
              "Failed to install dependencies. Please check your project setup.");
    EXPECT_FALSE(state.devServer());
    EXPECT_FALSE(recentHas(root.path()));
    EXPECT_TRUE(state.projectInfo()) << "what the start made stays until the next load or close";
}

TEST(AppState, AServerThatNeverBecomesReadyStillReachesTheCanvasAfterTheLastCheck) {
    test::TempDir root;
    writeApp(root.path(), "silent", test::freeLoopbackPort(), true, "");
    // Prints nothing and never listens: only the wait's limit ends it.
    test::writeFile(
        root / "package.json",
        R"({"name": "silent", "scripts": {"dev": "node -e 'setInterval(() => {}, 1000)'"},
                        "devDependencies": {"vite": "5.4.11"}})");

    AppState::Options options;
    options.readinessInterval = 5ms;
    AppState state(options);
    state.loadProject(root.path());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 30s));
    ASSERT_TRUE(state.devServer());
    EXPECT_FALSE(state.devServer()->isReady());
    state.closeProject(true);
    EXPECT_EQ(state.currentScreen(), Screen::canvas) << "closing with keepScreen leaves the screen";
}

// The wait ends as soon as the server is ready or can no longer become ready, not at a
// polling tick or the limit: the canvas then shows the server, or its error. The limit and
// the interval here are far beyond the deadline.
TEST(AppState, AServerThatEndsDuringTheWaitShowsTheCanvasAtOnceWithItsError) {
    const int takenPort = test::freeLoopbackPort();
    test::LoopbackListener listener(takenPort);
    ASSERT_TRUE(listener.listening());

    struct Case {
        const char* name;
        std::string dev;
        int port;
        bool ready;
        std::optional<std::string> error;
    };
    const int readyPort = test::freeLoopbackPort();
    const Case cases[] = {
        {"it exits", "node -e 'process.exit(3)' --", test::freeLoopbackPort(), false,
         "The development server stopped (exit status 3)."},
        {"its port is taken",
         "node " + devServerScript + " --listen --port " + std::to_string(takenPort) +
             " --say ready",
         takenPort, false, "Port " + std::to_string(takenPort) + " is already in use"},
        {"it becomes ready",
         "node " + devServerScript + " --listen --port " + std::to_string(readyPort) +
             " --say 'ready - started server'",
         readyPort, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        test::writeFile(
            root / "package.json",
            nlohmann::json{{"name", "ends"},
                           {"scripts", {{"dev", c.dev + " --port " + std::to_string(c.port)}}},
                           {"devDependencies", {{"vite", "5.4.11"}}}}
                .dump());
        std::filesystem::create_directories(root / "node_modules" / "vite");

        AppState::Options options;
        options.readinessInterval = 1h;
        options.readinessChecks = 1;
        AppState state(options);
        state.loadProject(root.path());
        ASSERT_TRUE(
            test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 30s));
        ASSERT_TRUE(state.devServer());
        EXPECT_EQ(state.devServer()->isReady(), c.ready);
        EXPECT_EQ(state.devServer()->lastError(), c.error);
        state.closeProject(false);
    }
    EXPECT_TRUE(acceptsConnections(takenPort)) << "the other program is left alone";
}

TEST(AppState, APipelineOvertakenByANewerLoadNeverStartsTheOldProject) {
    // The old project's install takes long; the user opens another project meanwhile.
    test::StubNpm npm("sleep 30; mkdir -p node_modules/vite");
    test::TempDir first;
    test::TempDir second;
    const int firstPort = test::freeLoopbackPort();
    writeApp(first.path(), "first", firstPort, false);
    test::writeFile(first / "package-lock.json", "{}");
    writeApp(second.path(), "second", test::freeLoopbackPort(), true);

    AppState state;
    state.loadProject(first.path());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::installing; }, 30s));
    state.loadProject(second.path());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 30s));

    EXPECT_EQ(state.projectInfo()->name, "second");
    EXPECT_FALSE(recentHas(first.path()));
    EXPECT_FALSE(acceptsConnections(firstPort));
    EXPECT_TRUE(DependencyManager::needsPackageInstall(first.path()))
        << "the stopped install leaves nothing that counts as installed";
    state.closeProject(false);
}

TEST(AppState, ClosingWhileInstallingEndsThePipeline) {
    test::StubNpm npm("sleep 30; mkdir -p node_modules/vite");
    test::TempDir root;
    writeApp(root.path(), "slow", test::freeLoopbackPort(), false);
    test::writeFile(root / "package-lock.json", "{}");

    AppState state;
    state.loadProject(root.path());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::installing; }, 30s));
    state.closeProject(false);
    test::runMainLoopFor(300ms);
    EXPECT_EQ(state.currentScreen(), Screen::open);
    EXPECT_FALSE(state.loadError()) << "a closed project is not reported as a failed install";
    EXPECT_FALSE(state.devServer());
    EXPECT_FALSE(recentHas(root.path()));
}

namespace {

void git(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
    auto result = GitRunner::run(arguments, folder.string());
    ASSERT_EQ(result.exitStatus, 0) << result.combinedText();
}

// A committed app; commits carry their identity in the environment (a fresh machine has none).
void makeGitProject(const std::filesystem::path& root, int port) {
    ::setenv("GIT_AUTHOR_NAME", "Vantry Test", 1);
    ::setenv("GIT_AUTHOR_EMAIL", "test@vantry.invalid", 1);
    ::setenv("GIT_COMMITTER_NAME", "Vantry Test", 1);
    ::setenv("GIT_COMMITTER_EMAIL", "test@vantry.invalid", 1);
    writeApp(root, "tracked", port, true);
    test::writeFile(root / ".gitignore", "node_modules/\n");
    test::writeFile(root / "src" / "App.tsx", "export const App = () => null;\n");
    git(root, {"-c", "init.defaultBranch=main", "init", "-q"});
    git(root, {"add", "-A"});
    git(root, {"commit", "-q", "-m", "Initial commit"});
}

}  // namespace

TEST(AppStateTracking, AGitProjectGetsABaselineAGitManagerAWatcherAndAFirstCheckpoint) {
    test::TempDir root;
    makeGitProject(root.path(), test::freeLoopbackPort());

    AppState state;
    int filesChanged = 0;
    auto observer = AppNotification::filesChanged.observe([&] { ++filesChanged; });
    // The capture and the tracking run at once; the installation waits for both.
    bool readyToInstall = false;
    auto screens = state.signalScreenChanged().connect([&](Screen screen) {
        if (screen != Screen::installing) return;
        readyToInstall = state.gitManager() && state.fsEventsWatcher() &&
                         state.checkpointManager()->checkpoints().size() == 1;
    });
    state.loadProject(root.path());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 30s));
    screens.disconnect();
    EXPECT_TRUE(readyToInstall);

    const auto& session = SessionState::shared();
    ASSERT_TRUE(session.projectBaseline());
    EXPECT_EQ(session.projectBaseline()->commitHash.size(), 40u);
    EXPECT_TRUE(session.isGitRepo());
    EXPECT_TRUE(state.gitManager());
    ASSERT_TRUE(state.fsEventsWatcher());
    ASSERT_TRUE(state.checkpointManager());
    ASSERT_EQ(state.checkpointManager()->checkpoints().size(), 1u);
    EXPECT_EQ(state.checkpointManager()->checkpoints()[0].description, "Session Start");

    // The git sheets' list, asked before the edit, is kept for a few seconds.
    std::optional<std::vector<ChangedFile>> listed;
    state.gitManager()->getChangedFiles([&](std::vector<ChangedFile> files) { listed = files; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return listed.has_value(); }));
    EXPECT_TRUE(listed->empty());

    // A save from any editor reaches the session's uncommitted changes.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state.fsEventsWatcher()->isStreamReady(); }));
    test::writeFile(root / "src" / "App.tsx", "export const App = () => <p>changed</p>;\n");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !session.uncommittedChanges().empty(); }));
    EXPECT_EQ(session.uncommittedChanges()[0].path, "src/App.tsx");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return filesChanged > 0; }));
    // ... and the watcher's report retires the kept list: the next request lists the edit.
    listed.reset();
    state.gitManager()->getChangedFiles([&](std::vector<ChangedFile> files) { listed = files; });
    EXPECT_FALSE(listed.has_value()) << "the list from before the edit was served";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return listed.has_value(); }));
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().path, "src/App.tsx");

    state.closeProject(false);
    test::runMainLoopFor(50ms);
    EXPECT_FALSE(session.currentProjectPath()) << "closing clears the session";
    EXPECT_FALSE(state.gitManager());
    EXPECT_FALSE(state.fsEventsWatcher());
    EXPECT_FALSE(state.checkpointManager());
    EXPECT_FALSE(state.gitDiffTracker());
    observer.disconnect();
}

TEST(AppStateTracking, AFolderWithoutGitIsWatchedWithoutAGitManagerOrBaseline) {
    test::TempDir root;
    writeApp(root.path(), "plain", test::freeLoopbackPort(), true);

    AppState state;
    state.loadProject(root.path());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 30s));
    EXPECT_FALSE(state.gitManager());
    EXPECT_TRUE(state.fsEventsWatcher());
    EXPECT_FALSE(SessionState::shared().projectBaseline());
    EXPECT_FALSE(SessionState::shared().isGitRepo());
    state.closeProject(false);
}

// Requests carry the folder as JSON text: a folder name that is not UTF-8 still opens, with
// its history, and the agent stays stopped and says why. (node itself cannot run in such a
// folder, so the server's exit ends the readiness wait.)
TEST(AppState, AFolderNameThatIsNotUtf8OpensWithTheAgentStopped) {
    test::TempDir parent;
    const auto root = parent.path() / std::string("caf\xe9");
    writeApp(root, "accents", test::freeLoopbackPort(), true);
    test::writeFile(root / "src" / "App.tsx", "export const App = () => null;\n");

    AppState state;
    state.setApiKey("sk-ant-test-key");
    state.loadProject(root);
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 60s));
    ASSERT_TRUE(state.agentBridge());
    EXPECT_EQ(state.agentBridge()->lastError(), AgentBridge::folderNameNotUtf8Error);
    ASSERT_TRUE(state.checkpointManager());
    EXPECT_TRUE(state.checkpointManager()->tracks("src/App.tsx"));
    state.closeProject(false);
}
