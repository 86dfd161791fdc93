#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "git/changed_files_listing.h"
#include "git/git_operation_result.h"
#include "git/git_operations.h"
#include "git/git_sync_status.h"
#include "git/pull_preview.h"
#include "platform/git_runner.h"
#include "platform/observable.h"
#include "tracking/session_change.h"

namespace vantry {

class GitCancellation;
class SerialQueue;

// The git side of the open project: publishes the current branch, where it stands against
// origin, and whether there are uncommitted changes or unresolved conflicts; lists the
// changed files; commits, pushes, pulls (after a preview, keeping uncommitted work in a
// backup stash meanwhile) and discards. Results are published on the main thread, after which
// signalChanged fires; each operation hands exactly one GitOperationResult to its completion.
//
// Where git runs: the status refresh, which fetches from origin and may wait on the
// network, on the manager's status queue, one refresh at a time with at most one more
// pending; commit, push, pull, discard, the pull preview and the backup stash one after
// another on the manager's operation queue; the changed-files listing, local and quick, on
// the shared pool. So a silent origin never holds the workers other services share.
// Releasing the manager stops the git of its status refreshes, previews and listings; an
// operation that changes the repository is left to finish (it is bounded by
// operationTimeout) and runs no later step.
//
// Main thread only. Must be owned by a std::shared_ptr (std::make_shared): background work
// holds it weakly, and work that finds it gone publishes nothing.
class GitManager : public Observable, public std::enable_shared_from_this<GitManager> {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using ChangedFilesCompletion = std::function<void(std::vector<ChangedFile>)>;
    using ListingCompletion = std::function<void(ChangedFilesListing)>;
    using OperationCompletion = std::function<void(GitOperationResult)>;
    using PreviewCompletion = std::function<void(std::optional<PullPreview>)>;

    struct Options {
        // Measures the age of the changed-files cache; the steady clock when unset.
        Clock clock;
        // Bound on every git child of the status refresh, the listing and the preview, so a
        // fetch that stalls on the network is stopped.
        std::chrono::milliseconds gitTimeout = GitRunner::defaultTimeout;
        // Bound on every git child of commit, push, pull, discard and the backup stash:
        // hooks and transfers may take long, a transfer that stalls may not.
        std::chrono::milliseconds operationTimeout = std::chrono::minutes(10);
        // Whether the user is signed in to GitHub (push and pull refuse otherwise); the
        // shared GitHubAuthManager's isAuthenticated when unset.
        std::function<bool()> isSignedIn;
        // Further variables for every git child of the manager (see
        // GitRunner::Options::environment), so that no one changes the process's own.
        std::map<std::string, std::string> gitEnvironment;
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
    // A status refresh runs or waits to run (its git commands may still be going).
    bool isRefreshingStatus() const { return refreshRunning_; }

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
    // The same, with the reason when git could not list the files (a failed listing is not
    // kept, so the next request asks git again).
    void listChangedFiles(ListingCompletion completion);
    // Forgets the kept list, so that the next request lists from git again; a listing
    // already running is not kept either. Called when files change on disk, and after a
    // commit or discard.
    void clearChangedFilesCache();

    // The operations. Each completes exactly once: at once, inside the call, when it is
    // refused (error "No project configured" without a project folder; authRequired for
    // push and pull when the user is not signed in), otherwise later on the main thread.
    // Commit, push and pull set isOperationInProgress and lastOperationMessage while they
    // run; the manager refuses nothing while one runs.
    //
    // Commits every change of the working tree with the message, used as given (refused
    // while earlier work is unfinished, see GitOperations::commit). Cancelling the given
    // cancellation ends the commit's git (hooks included) and the commit fails; the
    // operations queued behind it then run.
    void commit(const std::string& message, OperationCompletion completion,
                std::shared_ptr<GitCancellation> cancellation = nullptr);
    // The commit, then, when it succeeded (also with "Nothing to commit"), a push; the
    // completion receives the push's result, or the commit's failure. A push that fails
    // after a commit was made says that the commit was made. The cancellation ends the
    // commit step only.
    void commitAndPush(const std::string& message, OperationCompletion completion,
                       std::shared_ptr<GitCancellation> cancellation = nullptr);
    // Pushes the current branch to origin.
    void push(OperationCompletion completion);
    // Pulls the current branch from origin with rebase, keeping uncommitted work of tracked
    // files in a backup stash meanwhile (see GitOperations::pull).
    void pull(OperationCompletion completion);
    // Throws away the changes of one entry of getChangedFiles (see DiscardOperation): a
    // changed file is restored from HEAD, a new file or folder goes to the trash.
    void discardChanges(const ChangedFile& file, OperationCompletion completion);
    void discardChanges(const std::string& file, OperationCompletion completion);

    // What a pull would bring; none when origin has no counterpart of the branch (or there
    // is no project folder: then at once, inside the call).
    void buildPullPreview(PreviewCompletion completion);

    // The workers behind the operations, for views that start them themselves. Main
    // thread; each returns at once and completes on the main thread, also when the manager
    // is already gone (with the operation's failure text). executeCommit ends the operation
    // span that the caller began (isOperationInProgress); executePush expects the caller to
    // have begun one too.
    static void executeCommit(const std::weak_ptr<GitManager>& manager, const std::string& folder,
                              const std::string& message, OperationCompletion completion,
                              std::shared_ptr<GitCancellation> cancellation = nullptr);
    static void executePush(const std::weak_ptr<GitManager>& manager, const std::string& folder,
                            const std::string& branch, OperationCompletion completion);
    static void executeDiscard(const std::weak_ptr<GitManager>& manager, const ChangedFile& file,
                               const std::string& folder, OperationCompletion completion);
    static void executeDiscard(const std::weak_ptr<GitManager>& manager, const std::string& file,
                               const std::string& folder, OperationCompletion completion);
    // Lists the changed files of the folder on the shared pool, stores them as the
    // manager's cache and completes on the main thread (with an empty list when the
    // manager is gone).
    static void loadChangedFiles(const std::weak_ptr<GitManager>& manager,
                                 const std::string& folder, ChangedFilesCompletion completion);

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
    // What git status says of the work tree: whether anything is uncommitted, and whether
    // git listed it and found nothing at all (no file differs from the last commit).
    struct WorkTreeStatus {
        bool uncommitted = false;
        bool clean = false;
    };
    static WorkTreeStatus checkWorkTree(const std::string& folder,
                                        const GitRunner::Options& options = {});
    // treeDiffers: git status listed something (or could not tell).
    static bool checkConflicts(const std::string& folder, const GitRunner::Options& options = {},
                               bool treeDiffers = true);

    // Ahead and behind from the output of "rev-list --left-right --count": the first and
    // last tab-separated pieces; a missing or unreadable piece counts 0.
    static GitSyncStatus parseAheadBehind(const std::string& revListOutput);

    // The changed-files list from "diff --numstat -z HEAD" and "status --porcelain=v2 -z"
    // (see ChangedFilesListing::parse).
    static std::vector<ChangedFile> parseChangedFiles(const std::string& numstatOutput,
                                                      const std::string& porcelainOutput);

  private:
    struct ChangedFilesCache {
        std::vector<ChangedFile> files;
        std::chrono::steady_clock::time_point timestamp;
    };
    using OperationWork = std::function<GitOperationOutcome(const GitRunner::Options&,
                                                            const GitOperations::StillWanted&)>;

    void startStatusRefresh(const std::string& folder);
    static void startListing(const std::weak_ptr<GitManager>& manager, const std::string& folder,
                             ListingCompletion completion);
    enum class SignIn { required, notNeeded };
    // Completes at once with the refusal when there is no project folder, or when the
    // operation needs a sign-in and the user is signed out.
    bool refuses(const OperationCompletion& completion, SignIn signIn) const;
    // Sets isOperationInProgress and the start text of an operation.
    void beginOperation(const std::string& message);
    // Runs the work on the operation queue and hands its result over on the main thread,
    // after applying its effects; goneText replaces an error once the manager is gone. A
    // cancellation, when given, ends the work's git.
    static void runOperation(const std::weak_ptr<GitManager>& manager, OperationWork work,
                             std::string goneText, bool endsOperation,
                             OperationCompletion completion,
                             std::shared_ptr<GitCancellation> cancellation = nullptr);
    void apply(const GitOperationOutcome& outcome, bool endsOperation);
    bool isSignedIn() const;
    std::chrono::steady_clock::time_point now() const;
    // Options of the runs that may stop when the manager goes, and of those that may not.
    GitRunner::Options cancellableOptions() const;
    GitRunner::Options operationOptions(
        std::shared_ptr<GitCancellation> cancellation = nullptr) const;

    const Options options_;
    // Cancelled when the manager goes: the git of its refreshes, previews and listings
    // stops, and queued ones start none.
    const std::shared_ptr<GitCancellation> cancellation_;

    std::string currentBranch_;
    GitSyncStatus syncStatus_;
    bool hasUncommittedChanges_ = false;
    bool isOperationInProgress_ = false;
    std::optional<std::string> lastOperationMessage_;
    bool hasConflicts_ = false;
    std::optional<std::string> projectPath_;
    std::optional<ChangedFilesCache> changedFilesCache_;
    // Bumped whenever the kept list is forgotten: a listing that started before keeps
    // nothing.
    uint64_t changedFilesGeneration_ = 0;
    // Main thread: a refresh is running, and another was asked for meanwhile.
    bool refreshRunning_ = false;
    bool refreshPending_ = false;

    // Shared with the work queued on it, so a manager released while an operation runs
    // does not wait for it: the queue ends once its last work is done.
    const std::shared_ptr<SerialQueue> operationQueue_;
    // Declared last, so it is joined first, once the cancellation has stopped its git.
    std::unique_ptr<SerialQueue> statusQueue_;
};

}  // namespace vantry
