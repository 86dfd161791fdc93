#pragma once

#include <memory>
#include <string>

#include "project/project_info.h"

namespace vantry {

class AgentBridge;
class CheckpointManager;
class DevServer;
class FSEventsWatcher;
class GitDiffTracker;
class GitManager;

// Everything that lives exactly as long as one open project: what runs (the project info
// and its root folder), its development and backend servers, the agent bridge, the edit
// history and the session tracking (diff tracker, git manager, file-system watcher).
//
// AppState owns the open project's one session and is its only long-lived owner; closing
// the project drops it, which ends and releases everything in it. Work that completes
// later holds the session weakly and does nothing once it is gone. Main thread only.
class ProjectSession {
  public:
    // rootPath is the folder the user opened; in a monorepo the app (info.path) lies below.
    ProjectSession(ProjectInfo info, std::string rootPath);
    // Stops what still runs, then releases in the order closing a project names.
    ~ProjectSession();
    ProjectSession(const ProjectSession&) = delete;
    ProjectSession& operator=(const ProjectSession&) = delete;

    const ProjectInfo& info() const { return info_; }
    const std::string& rootPath() const { return rootPath_; }

    const std::shared_ptr<DevServer>& devServer() const { return devServer_; }
    const std::shared_ptr<DevServer>& backendServer() const { return backendServer_; }
    const std::shared_ptr<AgentBridge>& agentBridge() const { return agentBridge_; }
    const std::shared_ptr<CheckpointManager>& checkpointManager() const {
        return checkpointManager_;
    }
    const std::shared_ptr<GitDiffTracker>& gitDiffTracker() const { return gitDiffTracker_; }
    const std::shared_ptr<FSEventsWatcher>& fsEventsWatcher() const { return fsEventsWatcher_; }
    const std::shared_ptr<GitManager>& gitManager() const { return gitManager_; }

    void setDevServer(std::shared_ptr<DevServer> server) { devServer_ = std::move(server); }
    void setBackendServer(std::shared_ptr<DevServer> server) { backendServer_ = std::move(server); }
    void setAgentBridge(std::shared_ptr<AgentBridge> bridge) { agentBridge_ = std::move(bridge); }
    void setCheckpointManager(std::shared_ptr<CheckpointManager> manager) {
        checkpointManager_ = std::move(manager);
    }
    void setGitDiffTracker(std::shared_ptr<GitDiffTracker> tracker) {
        gitDiffTracker_ = std::move(tracker);
    }
    void setFSEventsWatcher(std::shared_ptr<FSEventsWatcher> watcher) {
        fsEventsWatcher_ = std::move(watcher);
    }
    void setGitManager(std::shared_ptr<GitManager> manager) { gitManager_ = std::move(manager); }

    // Stops, in this order, each one that is set: the development server, the backend
    // server, the agent bridge and the watcher; then resets the diff tracker. Releases
    // nothing; stopping twice does no more than once.
    void stop();

  private:
    bool stopped_ = false;
    const ProjectInfo info_;
    const std::string rootPath_;
    std::shared_ptr<DevServer> devServer_;
    std::shared_ptr<DevServer> backendServer_;
    std::shared_ptr<AgentBridge> agentBridge_;
    std::shared_ptr<CheckpointManager> checkpointManager_;
    std::shared_ptr<GitDiffTracker> gitDiffTracker_;
    std::shared_ptr<FSEventsWatcher> fsEventsWatcher_;
    std::shared_ptr<GitManager> gitManager_;
};

}  // namespace vantry
