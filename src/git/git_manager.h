#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "git/git_sync_status.h"
#include "platform/git_runner.h"
#include "platform/observable.h"
#include "tracking/session_change.h"

namespace vantry {

// The git side of the open project: publishes the current branch, where it stands against
// origin, and whether there are uncommitted changes or unresolved conflicts, and lists the
// changed files. Every git run happens on the shared thread pool; results are published on
// the main thread, after which signalChanged fires.
//
// Main thread only. Must be owned by a std::shared_ptr (std::make_shared): background work
// holds it weakly, and work that finds it gone publishes nothing.
class GitManager : public Observable, public std::enable_shared_from_this<GitManager> {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using ChangedFilesCompletion = std::function<void(std::vector<ChangedFile>)>;

    struct Options {
        // Measures the age of the changed-files cache; the steady clock when unset.
        Clock clock;
        // Bound on every git child, so a fetch that stalls on the network is stopped
        // instead of holding a pool worker.
        std::chrono::milliseconds gitTimeout = GitRunner::defaultTimeout;
    };

    // A changed-files list younger than this is served without running git.
    static constexpr std::chrono::duration<double> cacheTTL{5.0};

    GitManager();
    explicit GitManager(Options options);
    GitManager(const GitManager&) = delete;
    GitManager& operator=(const GitManager&) = delete;

    // Published fields.
    const std::string& currentBranch() const { return currentBranch_; }
    const GitSyncStatus& syncStatus() const { return syncStatus_; }
    bool hasUncommittedChanges() const { return hasUncommittedChanges_; }
    bool isOperationInProgress() const { return isOperationInProgress_; }
    const std::optional<std::string>& lastOperationMessage() const { return lastOperationMessage_; }
    bool hasConflicts() const { return hasConflicts_; }

    const std::optional<std::string>& projectPath() const { return projectPath_; }

    // Stores the repository folder; when there is one, starts a status refresh.
    void setProjectPath(std::optional<std::string> path);
    // Starts a status refresh of the project folder in the background and returns at once;
    // does nothing without a project folder. Refreshes are not serialised: the last one to
    // finish decides the published values.
    void refreshStatus();

    // Hands the changed files (sorted by path) to the completion, exactly once: at once
    // when there is no project folder or the cached list is younger than cacheTTL,
    // otherwise later on the main thread after listing them in the background.
    void getChangedFiles(ChangedFilesCompletion completion);

    // Runs git in the folder (see GitRunner), writing a launch failure or a time-out to the
    // debug log. Blocks: never on the main thread.
    static GitRunner::Result runGit(const std::vector<std::string>& arguments,
                                    const std::string& folder,
                                    std::chrono::milliseconds timeout = GitRunner::defaultTimeout);

    // The status queries, each blocking and with git's standard error discarded.
    static std::string getCurrentBranch(
        const std::string& folder, std::chrono::milliseconds timeout = GitRunner::defaultTimeout);
    // Fetches origin first when the remote listing mentions it.
    static GitSyncStatus getSyncStatus(
        const std::string& folder, std::chrono::milliseconds timeout = GitRunner::defaultTimeout);
    static bool checkUncommittedChanges(
        const std::string& folder, std::chrono::milliseconds timeout = GitRunner::defaultTimeout);
    static bool checkConflicts(const std::string& folder,
                               std::chrono::milliseconds timeout = GitRunner::defaultTimeout);

    // Ahead and behind from the output of "rev-list --left-right --count": the first and
    // last tab-separated pieces; a missing or unreadable piece counts 0.
    static GitSyncStatus parseAheadBehind(const std::string& revListOutput);

    // The changed-files list from "diff --numstat -z HEAD" and "status --porcelain -z": every
    // numstat path with its counts (binary files 0 and 0; a rename as "old => new"), then
    // each untracked path not already listed with 1 added line, sorted by path. Paths are
    // the file names' own bytes.
    static std::vector<ChangedFile> parseChangedFiles(const std::string& numstatOutput,
                                                      const std::string& porcelainOutput);

  private:
    struct ChangedFilesCache {
        std::vector<ChangedFile> files;
        std::chrono::steady_clock::time_point timestamp;
    };

    void startStatusRefresh(const std::string& folder);
    std::chrono::steady_clock::time_point now() const;

    const Options options_;

    std::string currentBranch_;
    GitSyncStatus syncStatus_;
    bool hasUncommittedChanges_ = false;
    bool isOperationInProgress_ = false;
    std::optional<std::string> lastOperationMessage_;
    bool hasConflicts_ = false;
    std::optional<std::string> projectPath_;
    std::optional<ChangedFilesCache> changedFilesCache_;
};

}  // namespace vantry
