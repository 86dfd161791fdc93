#include "state/project_session.h"

#include "agent/agent_bridge.h"
#include "agent/checkpoint_manager.h"
#include "git/git_manager.h"
#include "project/dev_server.h"
#include "tracking/fs_events_watcher.h"
#include "tracking/git_diff_tracker.h"

namespace vantry {

ProjectSession::ProjectSession(ProjectInfo info, std::string rootPath)
    : info_(std::move(info)), rootPath_(std::move(rootPath)) {}

ProjectSession::~ProjectSession() {
    // The agent bridge's set-up task may still hold the bridge: stopping it here, not in its
    // destructor, keeps its process from starting after the project is gone.
    stop();
    devServer_.reset();
    backendServer_.reset();
    agentBridge_.reset();
    checkpointManager_.reset();
    gitDiffTracker_.reset();
    fsEventsWatcher_.reset();
    gitManager_.reset();
}

void ProjectSession::stop() {
    if (stopped_) return;
    stopped_ = true;
    if (devServer_) devServer_->stop();
    if (backendServer_) backendServer_->stop();
    if (agentBridge_) agentBridge_->stop();
    if (fsEventsWatcher_) fsEventsWatcher_->stopWatching();
    if (gitDiffTracker_) gitDiffTracker_->reset();
}

}  // namespace vantry
