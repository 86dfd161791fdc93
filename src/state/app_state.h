#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The single observable state of the application: the screen, the running project and
// its services, the app-picker data of a monorepo, the API key, the last load error and
// the advanced-mode switch; and the life of a project from loading to closing.
// Main thread only; signalChanged fires after any published field changes.
class AppState : public Observable {
  public:
    enum class Screen { apiKeySetup, open, loading, installing, appPicker, canvas };

    // Seams for tests: how a folder is discovered and how readiness is awaited.
    struct Options {
        std::function<ProjectDiscovery(const std::string& rootPath)> discover;
        std::chrono::milliseconds readinessInterval{500};
        int readinessChecks = 60;
    };

    // Reads the API key through the keychain cache: no key starts on apiKeySetup.
    AppState();
    explicit AppState(Options options);
    ~AppState() override;

    Screen currentScreen() const { return currentScreen_; }
    void setCurrentScreen(Screen screen);

    const std::optional<ProjectInfo>& projectInfo() const { return projectInfo_; }
    const std::shared_ptr<DevServer>& devServer() const { return devServer_; }
    const std::shared_ptr<DevServer>& backendServer() const { return backendServer_; }
    const std::shared_ptr<AgentBridge>& agentBridge() const { return agentBridge_; }
    const std::shared_ptr<CheckpointManager>& checkpointManager() const {
        return checkpointManager_;
    }
    const std::shared_ptr<DependencyManager>& dependencyManager() const {
        return dependencyManager_;
    }
    const std::shared_ptr<GitDiffTracker>& gitDiffTracker() const { return gitDiffTracker_; }
    const std::shared_ptr<FSEventsWatcher>& fsEventsWatcher() const { return fsEventsWatcher_; }
    const std::shared_ptr<GitManager>& gitManager() const { return gitManager_; }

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

    void loadProject(const std::string& path);
    void selectApp(const DiscoveredApp& app);
    void startProject(const ProjectInfo& info, const std::string& rootPath);
    void closeProject(bool keepScreen);

  private:
    void handleDiscoveryResult(uint64_t generation, const ProjectDiscovery& outcome,
                               const std::string& path);
    void prepareProject(const ProjectInfo& info, const std::string& rootPath);
    void installDependencies(uint64_t generation, const ProjectInfo& info,
                             const std::string& rootPath);
    void startServers(const ProjectInfo& info, const std::string& rootPath);
    void waitForServerReady(uint64_t generation, std::function<void()> done);
    void checkReadiness(uint64_t generation, int check, std::function<void()> done);
    void setupSessionTracking(const std::string& rootPath);
    void handleFileSystemChanges(const std::weak_ptr<GitDiffTracker>& tracker,
                                 const std::vector<std::string>& paths);

    // True while the pipeline of this generation is still the current one: a newer
    // loadProject or a closeProject ends an overtaken pipeline at its next step.
    bool isCurrent(uint64_t generation) const { return generation == generation_; }
    // A callback's guard against running after this state is gone.
    std::weak_ptr<bool> lifetime() const { return alive_; }

    Options options_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    uint64_t generation_ = 0;

    Screen currentScreen_ = Screen::open;
    std::optional<ProjectInfo> projectInfo_;
    std::shared_ptr<DevServer> devServer_;
    std::shared_ptr<DevServer> backendServer_;
    std::shared_ptr<AgentBridge> agentBridge_;
    std::shared_ptr<CheckpointManager> checkpointManager_;
    std::shared_ptr<DependencyManager> dependencyManager_;
    std::optional<std::string> apiKey_;
    std::optional<std::string> loadError_;
    bool advancedMode_ = false;
    std::vector<DiscoveredApp> discoveredApps_;
    std::optional<DiscoveredBackend> discoveredBackend_;
    std::optional<std::string> pendingProjectPath_;
    std::shared_ptr<GitDiffTracker> gitDiffTracker_;
    std::shared_ptr<FSEventsWatcher> fsEventsWatcher_;
    std::shared_ptr<GitManager> gitManager_;
};

std::string_view screenName(AppState::Screen screen);

}  // namespace vantry
