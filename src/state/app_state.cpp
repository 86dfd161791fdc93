#include "state/app_state.h"

#include "agent/agent_bridge.h"
#include "agent/checkpoint_manager.h"
#include "git/git_info_exclude.h"
#include "git/git_manager.h"
#include "platform/app_notifications.h"
#include "platform/debug_log.h"
#include "platform/main_queue.h"
#include "platform/thread_pool.h"
#include "project/app_selection_store.h"
#include "project/dependency_manager.h"
#include "project/dev_server.h"
#include "project/project_manager.h"
#include "state/project_session.h"
#include "storage/keychain_store.h"
#include "storage/recent_projects.h"
#include "tracking/fs_events_watcher.h"
#include "tracking/git_diff_tracker.h"
#include "tracking/session_state.h"

namespace vantry {

namespace {

AppState::Options withDefaults(AppState::Options options) {
    if (!options.discover) {
        options.discover = [](const std::string& rootPath) {
            return ProjectManager().discoverProject(rootPath);
        };
    }
    if (!options.makeAgentBridge) {
        options.makeAgentBridge = [](const std::string& apiKey) {
            return AgentBridge::create(apiKey);
        };
    }
    return options;
}

// One part of the session, none without a session.
template <typename Part>
std::shared_ptr<Part> partOf(const std::shared_ptr<ProjectSession>& session,
                             const std::shared_ptr<Part>& (ProjectSession::*part)() const) {
    return session ? ((*session).*part)() : nullptr;
}

std::string quotedNames(const std::vector<DiscoveredApp>& apps) {
    std::string names = "[";
    for (size_t i = 0; i < apps.size(); ++i) {
        if (i > 0) names += ", ";
        names += "\"" + apps[i].name + "\"";
    }
    return names + "]";
}

}  // namespace

AppState::AppState() : AppState(Options{}) {}

AppState::AppState(Options options) : options_(withDefaults(std::move(options))) {
    if (auto key = KeychainStore::cachedAPIKey()) {
        apiKey_ = std::move(key);
    } else {
        currentScreen_ = Screen::apiKeySetup;
    }
    debugLog("[Vantry] Screen: " + std::string(screenName(currentScreen_)));
}

AppState::~AppState() {
    // The session goes first: every completion still queued for it, the installer's
    // included, then finds it gone.
    discovery_.reset();
    dropReadinessWait();
    session_.reset();
    if (dependencyManager_) dependencyManager_->cancel();
}

void AppState::setCurrentScreen(Screen screen) {
    if (currentScreen_ == screen) return;
    currentScreen_ = screen;
    debugLog("[Vantry] Screen: " + std::string(screenName(screen)));
    screenChanged_.emit(screen);
    notifyChanged();
}

// Views onto the session.

std::optional<ProjectInfo> AppState::projectInfo() const {
    if (!session_) return std::nullopt;
    return session_->info();
}

std::shared_ptr<DevServer> AppState::devServer() const {
    return partOf(session_, &ProjectSession::devServer);
}

std::shared_ptr<DevServer> AppState::backendServer() const {
    return partOf(session_, &ProjectSession::backendServer);
}

std::shared_ptr<AgentBridge> AppState::agentBridge() const {
    return partOf(session_, &ProjectSession::agentBridge);
}

std::shared_ptr<CheckpointManager> AppState::checkpointManager() const {
    return partOf(session_, &ProjectSession::checkpointManager);
}

std::shared_ptr<GitDiffTracker> AppState::gitDiffTracker() const {
    return partOf(session_, &ProjectSession::gitDiffTracker);
}

std::shared_ptr<FSEventsWatcher> AppState::fsEventsWatcher() const {
    return partOf(session_, &ProjectSession::fsEventsWatcher);
}

std::shared_ptr<GitManager> AppState::gitManager() const {
    return partOf(session_, &ProjectSession::gitManager);
}

void AppState::projectChanged() {
    projectChanged_.emit();
    notifyChanged();
}

void AppState::setApiKey(std::optional<std::string> key) {
    apiKey_ = std::move(key);
    notifyChanged();
}

void AppState::setLoadError(std::optional<std::string> error) {
    loadError_ = std::move(error);
    notifyChanged();
}

void AppState::setAdvancedMode(bool on) {
    if (advancedMode_ == on) return;
    advancedMode_ = on;
    advancedModeChanged_.emit(on);
    notifyChanged();
}

void AppState::clearAppPicker() {
    discoveredApps_.clear();
    discoveredBackend_.reset();
    pendingProjectPath_.reset();
    notifyChanged();
}

void AppState::loadProject(const std::string& path) {
    debugLog("[Vantry] Loading project at: " + path);
    closeProject(true);
    discovery_ = std::make_shared<const std::string>(path);
    loadError_.reset();

    // Discovery starts before the screen changes: the loading screen's views are built and
    // drawn meanwhile, and the outcome is handled on the main queue after them.
    ThreadPool::shared().run([this, discovery = std::weak_ptr<const std::string>(discovery_),
                              discover = options_.discover, path] {
        debugLog("[Vantry] Discovering project...");
        ProjectDiscovery outcome = discover(path);
        MainQueue::post([this, discovery, outcome = std::move(outcome), path] {
            // Overtaken by a close or a newer load, or this state is gone.
            if (discovery.expired()) return;
            discovery_.reset();
            handleDiscoveryResult(outcome, path);
        });
    });
    setCurrentScreen(Screen::loading);
    notifyChanged();
}

void AppState::handleDiscoveryResult(const ProjectDiscovery& outcome, const std::string& path) {
    if (const auto* single = outcome.singleApp()) {
        debugLog("[Vantry] Single app found: " + single->info.name);
        startProject(single->info, path);
    } else if (const auto* none = outcome.noApps()) {
        debugLog("[Vantry] No apps found: " + none->reason);
        loadError_ = none->reason;
        setCurrentScreen(Screen::open);
        notifyChanged();
    } else if (const auto* several = outcome.multipleApps()) {
        // The picker continues with the folder the user loaded, not the outcome's root.
        debugLog("[Vantry] Multiple apps found: " + quotedNames(several->apps));
        discoveredApps_ = several->apps;
        discoveredBackend_ = several->backend;
        pendingProjectPath_ = path;
        setCurrentScreen(Screen::appPicker);
        notifyChanged();
    }
}

void AppState::selectApp(const DiscoveredApp& app) {
    if (!pendingProjectPath_) return;
    const std::string root = *pendingProjectPath_;
    debugLog("[Vantry] User selected app: " + app.name);
    AppSelectionStore::saveSelectedApp(app.path, root);
    ProjectInfo info = ProjectManager::makeProjectInfo(app, discoveredBackend_);
    clearAppPicker();
    startProject(info, root);
}

void AppState::startProject(const ProjectInfo& info, const std::string& rootPath) {
    debugLog("[Vantry] Starting project: " + info.name + ", framework: " +
             std::string(rawValue(info.framework)) + ", port: " + std::to_string(info.port));
    setCurrentScreen(Screen::loading);

    // Each later step holds the session weakly: a close, a newer load or the end of this
    // state drops the session, and the pipeline ends at its next step.
    // The installation waits for both the session's tracking and the "Session Start"
    // checkpoint. The checkpoint reads the tracked files on its manager's worker, after the
    // scan, and depends on nothing the tracking does: both run at once rather than one after
    // the other (the tracking's git queries and the main thread's own work meanwhile).
    auto waiting = std::make_shared<int>(2);
    auto stepDone = [this, waiting, info, rootPath](const WeakSession& session) {
        if (--*waiting > 0 || session.expired()) return;
        // The installation starts from the main queue, after the current work.
        MainQueue::post([this, session, info, rootPath] {
            if (session.expired()) return;
            installDependencies(session, info, rootPath);
        });
    };
    prepareProject(info, rootPath, stepDone);
    // The session prepareProject made, with its checkpoint manager, unless an observer of
    // the project's change has closed it already.
    const auto checkpoints = session_ ? session_->checkpointManager() : nullptr;
    if (!checkpoints) return;
    checkpoints->captureCheckpoint(
        "Session Start", [stepDone, session = WeakSession(session_)] { stepDone(session); });
}

void AppState::prepareProject(const ProjectInfo& info, const std::string& rootPath,
                              std::function<void(const WeakSession&)> tracked) {
    // A session still open (a start without a close) ends here with everything in it.
    session_ = std::make_shared<ProjectSession>(info, rootPath);
    // In a monorepo the app the user edits lies below the root: its folders are tracked too.
    auto checkpoints = CheckpointManager::create(rootPath, info.path != rootPath ? info.path : "");
    checkpoints->scanTrackedFiles();
    session_->setCheckpointManager(std::move(checkpoints));
    if (dependencyManager_) dependencyManager_->cancel();
    dependencyManager_ = DependencyManager::create();
    projectChanged();
    setupSessionTracking(rootPath, std::move(tracked));
}

void AppState::installDependencies(const WeakSession& session, const ProjectInfo& info,
                                   const std::string& rootPath) {
    setCurrentScreen(Screen::installing);
    dependencyManager_->checkDependencies(
        info.path, info.serverPath, rootPath, [this, session, info, rootPath](bool success) {
            const auto current = session.lock();
            if (!current) return;
            if (!success) {
                debugLog("[Vantry] Dependency installation failed");
                loadError_ = "Failed to install dependencies. Please check your project setup.";
                setCurrentScreen(Screen::open);
                notifyChanged();
                return;
            }
            debugLog("[Vantry] Dependencies ready, starting servers...");
            startServers(*current, info, rootPath);
            debugLog("[Vantry] Waiting for server to be ready...");
            waitForServerReady(session, [this, session] {
                if (session.expired()) return;
                debugLog("[Vantry] Server ready, switching to canvas");
                setCurrentScreen(Screen::canvas);
            });
        });
}

void AppState::startServers(ProjectSession& session, const ProjectInfo& info,
                            const std::string& rootPath) {
    setCurrentScreen(Screen::loading);

    debugLog("[Vantry] Starting dev server...");
    auto devServer = std::make_shared<DevServer>(info.path, info.devCommand, info.port);
    session.setDevServer(devServer);
    devServer->start();

    if (info.serverPath && info.serverCommand && info.serverPort) {
        debugLog("[Vantry] Starting backend server at " + *info.serverPath + "...");
        auto backend =
            std::make_shared<DevServer>(*info.serverPath, *info.serverCommand, *info.serverPort);
        session.setBackendServer(backend);
        backend->start();
    }

    if (apiKey_) {
        debugLog("[Vantry] Starting agent bridge...");
        auto bridge = options_.makeAgentBridge(*apiKey_);
        bridge->start(rootPath);
        session.setAgentBridge(std::move(bridge));
    }

    RecentProjects::addRecentProject(rootPath, info.name);
    projectChanged();
}

void AppState::waitForServerReady(const WeakSession& session, std::function<void()> done) {
    dropReadinessWait();
    const auto server = partOf(session.lock(), &ProjectSession::devServer);
    if (!server || server->isReady() || !server->isStartingOrRunning()) {
        done();
        return;
    }
    readinessDone_ = std::move(done);
    // The server says when it is ready or has ended; nothing waits for a polling tick.
    readinessWatch_ = server->signalChanged().connect([this, session] {
        const auto server = partOf(session.lock(), &ProjectSession::devServer);
        if (server && (server->isReady() || !server->isStartingOrRunning())) finishReadinessWait();
    });
    readinessLimit_ = MainQueue::postAfter(options_.readinessInterval * options_.readinessChecks,
                                           [this, session] {
                                               if (!session.expired()) finishReadinessWait();
                                           });
}

void AppState::finishReadinessWait() {
    auto done = std::move(readinessDone_);
    dropReadinessWait();
    if (done) done();
}

void AppState::dropReadinessWait() {
    readinessDone_ = nullptr;
    readinessWatch_.disconnect();
    if (readinessLimit_) readinessLimit_->cancel();
    readinessLimit_.reset();
}

void AppState::closeProject(bool keepScreen) {
    discovery_.reset();  // a discovery still running is dropped when it ends
    dropReadinessWait();
    if (session_) session_->stop();
    SessionState::shared().clearSession();
    // Releasing the session releases everything in it, in the order closing names, and
    // every late completion of the closed project finds it gone.
    const bool hadSession = session_ != nullptr;
    session_.reset();
    // An install still running belongs to the project being closed: two installs must
    // never write one node_modules.
    if (dependencyManager_) dependencyManager_->cancel();
    if (hadSession) projectChanged_.emit();
    if (!keepScreen) setCurrentScreen(Screen::open);
    notifyChanged();
}

void AppState::setupSessionTracking(const std::string& rootPath,
                                    std::function<void(const WeakSession&)> tracked) {
    debugLog("[Vantry] Setting up session tracking for: " + rootPath);
    auto tracker = GitDiffTracker::create();
    session_->setGitDiffTracker(tracker);
    // The git queries of the baseline wait for git: they run in the background, and the rest
    // of the tracking follows on the main thread in the same order.
    ThreadPool::shared().run([this, session = WeakSession(session_),
                              weakTracker = std::weak_ptr<GitDiffTracker>(tracker), rootPath,
                              tracked = std::move(tracked)]() mutable {
        auto tracker = weakTracker.lock();
        if (!tracker) return;
        bool isGit = false;
        std::optional<GitBaseline> baseline;
        if (!session.expired()) {
            isGit = GitDiffTracker::isGitRepository(rootPath);
            baseline = tracker->recordBaseline(rootPath);
            // Images dropped on the chat are saved in the project; they stay out of commits.
            if (isGit) GitInfoExclude::ensureListed(rootPath, GitInfoExclude::vantryFolderPattern);
        }
        // The tracker is released on the main thread, like every part of the session.
        MainQueue::post([this, session, tracker = std::move(tracker), rootPath, isGit,
                         baseline = std::move(baseline), tracked = std::move(tracked)] {
            const auto current = session.lock();
            if (!current || current->gitDiffTracker() != tracker) return;
            finishSessionTracking(session, *current, tracker, rootPath, isGit, baseline);
            tracked(session);
        });
    });
}

void AppState::finishSessionTracking(const WeakSession& weakSession, ProjectSession& session,
                                     const std::shared_ptr<GitDiffTracker>& tracker,
                                     const std::string& rootPath, bool isGit,
                                     const std::optional<GitBaseline>& baseline) {
    SessionState::shared().resetForProject(rootPath, baseline, isGit);
    if (isGit) {
        auto manager = std::make_shared<GitManager>();
        manager->setProjectPath(rootPath);
        session.setGitManager(std::move(manager));
        debugLog("[Vantry] GitManager initialized for: " + rootPath);
    }

    auto watcher = std::make_shared<FSEventsWatcher>();
    session.setFSEventsWatcher(watcher);
    watcher->startWatching(
        rootPath, [this, weakSession, weakTracker = std::weak_ptr<GitDiffTracker>(tracker)](
                      const std::vector<std::string>& paths) {
            if (!weakSession.expired()) handleFileSystemChanges(weakSession, weakTracker, paths);
        });
    debugLog(std::string("[Vantry] Session tracking initialized - git: ") +
             (isGit ? "true" : "false") +
             ", baseline: " + (baseline ? baseline->commitHash : "none"));
    projectChanged();
}

void AppState::handleFileSystemChanges(const WeakSession& session,
                                       const std::weak_ptr<GitDiffTracker>& weakTracker,
                                       const std::vector<std::string>& paths) {
    auto tracker = weakTracker.lock();
    if (!tracker) return;
    debugLog("[Vantry] FSEvents detected " + std::to_string(paths.size()) + " file changes");
    tracker->clearCaches();
    tracker->refreshUncommittedChanges();
    if (const auto current = session.lock(); current && current->gitManager()) {
        // A sheet opened from now on lists the files as they are, not as they were.
        current->gitManager()->clearChangedFilesCache();
        current->gitManager()->refreshStatus();
    }
    MainQueue::post([] { postAppNotification(AppNotification::filesChanged); });
}

std::string_view screenName(AppState::Screen screen) {
    switch (screen) {
        case AppState::Screen::apiKeySetup:
            return "apiKeySetup";
        case AppState::Screen::open:
            return "open";
        case AppState::Screen::loading:
            return "loading";
        case AppState::Screen::installing:
            return "installing";
        case AppState::Screen::appPicker:
            return "appPicker";
        case AppState::Screen::canvas:
            return "canvas";
    }
    return "unknown";
}

}  // namespace vantry
