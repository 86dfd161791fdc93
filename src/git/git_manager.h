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

class GitCancellation;
class SerialQueue;

// The git side of the open project: publishes the current branch, where it stands against
// origin, and whether there are uncommitted changes or unresolved conflicts, and lists the
// changed files. Results are published on the main thread, after which signalChanged fires.
//
// Where git runs: the status refresh, which fetches from origin and may wait on the network,
// on the manager's own status queue, one refresh at a time with at most one more pending,
// so a silent origin never holds the shared pool's workers; the changed-files listing, local
// and quick, on the shared pool. Releasing the manager stops its running git children.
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
        // Bound on every git child of the status refresh and the listing, so a fetch that
        // stalls on the network is stopped.
        std::chrono::milliseconds gitTimeout = GitRunner::defaultTimeout;
    };

    // A changed-files list younger than this is served without running git.
    static constexpr std::chrono::duration<double> cacheTTL{5.0};

    GitManager();
    explicit GitManager(Options options);
    ~GitManager() override;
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
    // does nothing without a project folder. While one runs, further requests become one
    // more refresh that starts when it has published.
    void refreshStatus();

    // Hands the changed files (sorted by path) to the completion, exactly once: at once
    // when there is no project folder or the cached list is younger than cacheTTL,
    // otherwise later on the main thread after listing them in the background.
    void getChangedFiles(ChangedFilesCompletion completion);

    // Runs git in the folder (see GitRunner), writing a launch failure or a time-out to the
    // debug log. Blocks: never on the main thread.
    static GitRunner::Result runGit(const std::vector<std::string>& arguments,
                                    const std::string& folder,
                                    const GitRunner::Options& options = {});

    // The status queries, each blocking and reading standard output only.
    static std::string getCurrentBranch(const std::string& folder,
                                        const GitRunner::Options& options = {});
    // Fetches origin first when the remote listing mentions it.
    static GitSyncStatus getSyncStatus(const std::string& folder,
                                       const GitRunner::Options& options = {});
    static bool checkUncommittedChanges(const std::string& folder,
                                        const GitRunner::Options& options = {});
    static bool checkConflicts(const std::string& folder, const GitRunner::Options& options = {});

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
    GitRunner::Options gitOptions() const;

    const Options options_;
    // Cancelled when the manager goes: its git children stop, queued runs start none.
    const std::shared_ptr<GitCancellation> cancellation_;

    std::string currentBranch_;
    GitSyncStatus syncStatus_;
    bool hasUncommittedChanges_ = false;
    bool isOperationInProgress_ = false;
    std::optional<std::string> lastOperationMessage_;
    bool hasConflicts_ = false;
    std::optional<std::string> projectPath_;
    std::optional<ChangedFilesCache> changedFilesCache_;
    // Main thread: a refresh is running, and another was asked for meanwhile.
    bool refreshRunning_ = false;
    bool refreshPending_ = false;

    // Declared last, so it is joined first, once the cancellation has stopped its git.
    std::unique_ptr<SerialQueue> statusQueue_;
};

}  // namespace vantry
