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
    return options;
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
    // Ends every callback still queued for this state before the members go.
    alive_.reset();
    if (dependencyManager_) dependencyManager_->cancel();
    if (devServer_) devServer_->stop();
    if (backendServer_) backendServer_->stop();
    if (agentBridge_) agentBridge_->stop();
    if (fsEventsWatcher_) fsEventsWatcher_->stopWatching();
}

void AppState::setCurrentScreen(Screen screen) {
    if (currentScreen_ == screen) return;
    currentScreen_ = screen;
    debugLog("[Vantry] Screen: " + std::string(screenName(screen)));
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
    const uint64_t generation = ++generation_;
    loadError_.reset();
    setCurrentScreen(Screen::loading);
    notifyChanged();

    ThreadPool::shared().run(
        [this, alive = lifetime(), discover = options_.discover, path, generation] {
            debugLog("[Vantry] Discovering project...");
            ProjectDiscovery outcome = discover(path);
            MainQueue::post([this, alive, outcome = std::move(outcome), path, generation] {
                if (alive.expired()) return;
                handleDiscoveryResult(generation, outcome, path);
            });
        });
}

void AppState::handleDiscoveryResult(uint64_t generation, const ProjectDiscovery& outcome,
                                     const std::string& path) {
    if (!isCurrent(generation)) return;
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
    const uint64_t generation = generation_;

    prepareProject(info, rootPath);
    auto install = [this, alive = lifetime(), generation, info, rootPath] {
        if (alive.expired() || !isCurrent(generation)) return;
        // The installation starts from the main queue, after the current work.
        MainQueue::post([this, alive, generation, info, rootPath] {
            if (alive.expired() || !isCurrent(generation)) return;
            installDependencies(generation, info, rootPath);
        });
    };
    if (checkpointManager_) {
        checkpointManager_->captureCheckpoint("Session Start", std::move(install));
    } else {
        install();
    }
}

void AppState::prepareProject(const ProjectInfo& info, const std::string& rootPath) {
    projectInfo_ = info;
    // In a monorepo the app the user edits lies below the root: its folders are tracked too.
    checkpointManager_ =
        CheckpointManager::create(rootPath, info.path != rootPath ? info.path : "");
    checkpointManager_->scanTrackedFiles();
    if (dependencyManager_) dependencyManager_->cancel();
    dependencyManager_ = DependencyManager::create();
    notifyChanged();
    setupSessionTracking(rootPath);
}

void AppState::installDependencies(uint64_t generation, const ProjectInfo& info,
                                   const std::string& rootPath) {
    setCurrentScreen(Screen::installing);
    dependencyManager_->checkDependencies(
        info.path, info.serverPath, rootPath,
        [this, alive = lifetime(), generation, info, rootPath](bool success) {
            if (alive.expired() || !isCurrent(generation)) return;
            if (!success) {
                debugLog("[Vantry] Dependency installation failed");
                loadError_ = "Failed to install dependencies. Please check your project setup.";
                setCurrentScreen(Screen::open);
                notifyChanged();
                return;
            }
            debugLog("[Vantry] Dependencies ready, starting servers...");
            startServers(info, rootPath);
            debugLog("[Vantry] Waiting for server to be ready...");
            waitForServerReady(generation, [this, generation] {
                if (!isCurrent(generation)) return;
                debugLog("[Vantry] Server ready, switching to canvas");
                setCurrentScreen(Screen::canvas);
            });
        });
}

void AppState::startServers(const ProjectInfo& info, const std::string& rootPath) {
    setCurrentScreen(Screen::loading);

    debugLog("[Vantry] Starting dev server...");
    devServer_ = std::make_shared<DevServer>(info.path, info.devCommand, info.port);
    devServer_->start();

    if (info.serverPath && info.serverCommand && info.serverPort) {
        debugLog("[Vantry] Starting backend server at " + *info.serverPath + "...");
        backendServer_ =
            std::make_shared<DevServer>(*info.serverPath, *info.serverCommand, *info.serverPort);
        backendServer_->start();
    }

    if (apiKey_) {
        debugLog("[Vantry] Starting agent bridge...");
        auto bridge = AgentBridge::create(*apiKey_);
        bridge->start(rootPath);
        agentBridge_ = std::move(bridge);
    }

    RecentProjects::addRecentProject(rootPath, info.name);
    notifyChanged();
}

void AppState::waitForServerReady(uint64_t generation, std::function<void()> done) {
    if (!devServer_) {
        done();
        return;
    }
    checkReadiness(generation, 0, std::move(done));
}

// At most readinessChecks checks, readinessInterval apart; no check after the last sleep.
void AppState::checkReadiness(uint64_t generation, int check, std::function<void()> done) {
    if (!isCurrent(generation)) return;
    if (check >= options_.readinessChecks || !devServer_ || devServer_->isReady()) {
        done();
        return;
    }
    MainQueue::postAfter(options_.readinessInterval, [this, alive = lifetime(), generation, check,
                                                      done = std::move(done)]() mutable {
        if (alive.expired()) return;
        if (check + 1 >= options_.readinessChecks) {
            if (isCurrent(generation)) done();
            return;
        }
        checkReadiness(generation, check + 1, std::move(done));
    });
}

void AppState::closeProject(bool keepScreen) {
    ++generation_;  // an overtaken pipeline stops at its next step
    if (devServer_) devServer_->stop();
    if (backendServer_) backendServer_->stop();
    if (agentBridge_) agentBridge_->stop();
    if (fsEventsWatcher_) fsEventsWatcher_->stopWatching();
    if (gitDiffTracker_) gitDiffTracker_->reset();
    SessionState::shared().clearSession();
    // An install still running belongs to the project being closed: two installs must
    // never write one node_modules.
    if (dependencyManager_) dependencyManager_->cancel();

    devServer_.reset();
    backendServer_.reset();
    agentBridge_.reset();
    projectInfo_.reset();
    checkpointManager_.reset();
    gitDiffTracker_.reset();
    fsEventsWatcher_.reset();
    gitManager_.reset();
    if (!keepScreen) setCurrentScreen(Screen::open);
    notifyChanged();
}

void AppState::setupSessionTracking(const std::string& rootPath) {
    debugLog("[Vantry] Setting up session tracking for: " + rootPath);
    gitDiffTracker_ = GitDiffTracker::create();
    const bool isGit = GitDiffTracker::isGitRepository(rootPath);
    const auto baseline = gitDiffTracker_->recordBaseline(rootPath);
    SessionState::shared().resetForProject(rootPath, baseline, isGit);

    if (isGit) {
        // Images dropped on the chat are saved in the project; they stay out of commits.
        GitInfoExclude::ensureListed(rootPath, GitInfoExclude::vantryFolderPattern);
        auto manager = std::make_shared<GitManager>();
        manager->setProjectPath(rootPath);
        gitManager_ = std::move(manager);
        debugLog("[Vantry] GitManager initialized for: " + rootPath);
    }

    fsEventsWatcher_ = std::make_shared<FSEventsWatcher>();
    fsEventsWatcher_->startWatching(
        rootPath,
        [this, alive = lifetime(), tracker = std::weak_ptr<GitDiffTracker>(gitDiffTracker_)](
            const std::vector<std::string>& paths) {
            if (!alive.expired()) handleFileSystemChanges(tracker, paths);
        });
    debugLog(std::string("[Vantry] Session tracking initialized - git: ") +
             (isGit ? "true" : "false") +
             ", baseline: " + (baseline ? baseline->commitHash : "none"));
    notifyChanged();
}

void AppState::handleFileSystemChanges(const std::weak_ptr<GitDiffTracker>& weakTracker,
                                       const std::vector<std::string>& paths) {
    auto tracker = weakTracker.lock();
    if (!tracker) return;
    debugLog("[Vantry] FSEvents detected " + std::to_string(paths.size()) + " file changes");
    tracker->clearCaches();
    tracker->refreshUncommittedChanges();
    if (gitManager_) gitManager_->refreshStatus();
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
