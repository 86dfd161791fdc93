#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cancellation_token.h"
#include "platform/observable.h"
#include "project/discovered_app.h"
#include "project/discovered_backend.h"
#include "project/project_discovery.h"
#include "project/project_info.h"

namespace vantry {

class AgentBridge;
class CheckpointManager;
class DependencyManager;
class DevServer;
class FSEventsWatcher;
class GitDiffTracker;
class GitManager;
class ProjectSession;
struct GitBaseline;

// The single observable state of the application: the screen, the open project's session,
// the app-picker data of a monorepo, the API key, the last load error and the
// advanced-mode switch; and the life of a project from loading to closing.
// Main thread only; signalChanged fires after any published field changes, and the typed
// signals below after their own field.
class AppState : public Observable {
  public:
    enum class Screen { apiKeySetup, open, loading, installing, appPicker, canvas };

    // Seams for tests: how a folder is discovered, how long readiness is awaited (the
    // interval times the checks) and how the agent bridge is made.
    struct Options {
        std::function<ProjectDiscovery(const std::string& rootPath)> discover;
        std::chrono::milliseconds readinessInterval{500};
        int readinessChecks = 60;
        // Makes the agent bridge of a project opened with an API key (not yet started).
        std::function<std::shared_ptr<AgentBridge>(const std::string& apiKey)> makeAgentBridge;
    };

    // Reads the API key through the keychain cache: no key starts on apiKeySetup.
    AppState();
    explicit AppState(Options options);
    ~AppState() override;

    Screen currentScreen() const { return currentScreen_; }
    void setCurrentScreen(Screen screen);

    // The open project, from the start of the pipeline to the close; none otherwise.
    const std::shared_ptr<ProjectSession>& session() const { return session_; }

    // The session's parts, each none without a session.
    std::optional<ProjectInfo> projectInfo() const;
    std::shared_ptr<DevServer> devServer() const;
    std::shared_ptr<DevServer> backendServer() const;
    std::shared_ptr<AgentBridge> agentBridge() const;
    std::shared_ptr<CheckpointManager> checkpointManager() const;
    std::shared_ptr<GitDiffTracker> gitDiffTracker() const;
    std::shared_ptr<FSEventsWatcher> fsEventsWatcher() const;
    std::shared_ptr<GitManager> gitManager() const;

    // The installer of the last started project: it outlives a close.
    const std::shared_ptr<DependencyManager>& dependencyManager() const {
        return dependencyManager_;
    }

    const std::optional<std::string>& apiKey() const { return apiKey_; }
    void setApiKey(std::optional<std::string> key);

    const std::optional<std::string>& loadError() const { return loadError_; }
    void setLoadError(std::optional<std::string> error);

    bool advancedMode() const { return advancedMode_; }
    void setAdvancedMode(bool on);

    const std::vector<DiscoveredApp>& discoveredApps() const { return discoveredApps_; }
    const std::optional<DiscoveredBackend>& discoveredBackend() const { return discoveredBackend_; }
    const std::optional<std::string>& pendingProjectPath() const { return pendingProjectPath_; }
    // The app picker's cancel.
    void clearAppPicker();

    // The screen changed.
    sigc::signal<void(Screen)>& signalScreenChanged() { return screenChanged_; }
    // The advanced-mode switch changed.
    sigc::signal<void(bool)>& signalAdvancedModeChanged() { return advancedModeChanged_; }
    // A session began or ended, or one of its parts was made.
    sigc::signal<void()>& signalProjectChanged() { return projectChanged_; }

    void loadProject(const std::string& path);
    void selectApp(const DiscoveredApp& app);
    void startProject(const ProjectInfo& info, const std::string& rootPath);
    void closeProject(bool keepScreen);

  private:
    using WeakSession = std::weak_ptr<ProjectSession>;

    void handleDiscoveryResult(const ProjectDiscovery& outcome, const std::string& path);
    // Makes the session and starts its tracking; tracked runs on the main thread once the
    // tracking is in place, unless the session ended first.
    void prepareProject(const ProjectInfo& info, const std::string& rootPath,
                        std::function<void(const WeakSession&)> tracked);
    void installDependencies(const WeakSession& session, const ProjectInfo& info,
                             const std::string& rootPath);
    void startServers(ProjectSession& session, const ProjectInfo& info,
                      const std::string& rootPath);
    // Calls done at the first of: the server is ready, the server has ended (it exited,
    // could not start, or found its port taken), or the limit has passed.
    void waitForServerReady(const WeakSession& session, std::function<void()> done);
    void finishReadinessWait();
    void dropReadinessWait();
    void setupSessionTracking(const std::string& rootPath,
                              std::function<void(const WeakSession&)> tracked);
    void finishSessionTracking(const WeakSession& weakSession, ProjectSession& session,
                               const std::shared_ptr<GitDiffTracker>& tracker,
                               const std::string& rootPath, bool isGit,
                               const std::optional<GitBaseline>& baseline);
    void handleFileSystemChanges(const WeakSession& session,
                                 const std::weak_ptr<GitDiffTracker>& tracker,
                                 const std::vector<std::string>& paths);
    // Announces a change of the session or of its parts.
    void projectChanged();

    Options options_;
    // The folder whose discovery runs: closing or a newer load drops it, and a late outcome
    // that finds it gone is dropped too.
    std::shared_ptr<const std::string> discovery_;
    // The readiness wait under way: what it ends with, the server's changes and the limit.
    std::function<void()> readinessDone_;
    sigc::connection readinessWatch_;
    std::optional<CancellationToken> readinessLimit_;

    Screen currentScreen_ = Screen::open;
    std::shared_ptr<ProjectSession> session_;
    std::shared_ptr<DependencyManager> dependencyManager_;
    std::optional<std::string> apiKey_;
    std::optional<std::string> loadError_;
    bool advancedMode_ = false;
    std::vector<DiscoveredApp> discoveredApps_;
    std::optional<DiscoveredBackend> discoveredBackend_;
    std::optional<std::string> pendingProjectPath_;

    sigc::signal<void(Screen)> screenChanged_;
    sigc::signal<void(bool)> advancedModeChanged_;
    sigc::signal<void()> projectChanged_;
};

std::string_view screenName(AppState::Screen screen);

}  // namespace vantry
