/*
 * Runs a project's git work in the background and publishes what it finds on the main thread. A
 * request copies the folder, the options and a weak reference into a job, the job runs git without
 * touching the manager, and a block posted to the main queue locks the reference before it changes
 * any field. Since fields change only there, they need no lock. Commit, push, pull and discard
 * share one path, runOperation, whose outcome says which effects apply carries out: a new message,
 * a forgotten file list, a fresh status. That last effect leads back into the refresh cycle.
 */
#include "git/git_manager.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "git/discard_operation.h"
#include "git/git_error_text.h"
#include "git/github_auth_manager.h"
#include "platform/debug_log.h"
#include "platform/git_cancellation.h"
#include "platform/git_lists.h"
#include "platform/main_queue.h"
#include "platform/serial_queue.h"
#include "platform/text_split.h"
#include "platform/thread_pool.h"

namespace vantry {

GitManager::GitManager() : GitManager(Options{}) {}

GitManager::GitManager(Options options)
    : options_(std::move(options)),
      cancellation_(std::make_shared<GitCancellation>()),
      operationQueue_(std::make_shared<SerialQueue>()),
      statusQueue_(std::make_unique<SerialQueue>()) {
    debugLog("[GitManager] Initialized");
}

// The body runs before any member is destroyed, so a fetch in progress is told to stop before the
// status queue's destruction has to deal with it.
GitManager::~GitManager() { cancellation_->cancel(); }

void GitManager::setProjectPath(std::optional<std::string> path) {
    projectPath_ = std::move(path);
    refreshStatus();
}

void GitManager::refreshStatus() {
    if (!projectPath_) return;
    if (refreshRunning_) {
        // One flag is enough for any number of requests: three calls during a refresh lead to one
        // more run. That run reads projectPath_ when it starts, so a folder set meanwhile is the
        // one it examines.
        refreshPending_ = true;
        return;
    }
    startStatusRefresh(*projectPath_);
}

void GitManager::startStatusRefresh(const std::string& folder) {
    // Set on the main thread before the job is queued, so a second call straight after this one
    // already finds the refresh running.
    refreshRunning_ = true;
    // Once the manager is gone its cancellation keeps every step from running git, and each
    // yields its empty value.
    statusQueue_->async([weak = weak_from_this(), folder, options = cancellableOptions()] {
        const std::string branch = getCurrentBranch(folder, options);
        // This step may wait for a fetch. The branch above was read before it, and getSyncStatus
        // reads the branch again for its own comparison.
        const GitSyncStatus sync = getSyncStatus(folder, options);
        const WorkTreeStatus workTree = checkWorkTree(folder, options);
        const bool uncommitted = workTree.uncommitted;
        // The negation passes "differs or could not tell": a status run that failed is not clean,
        // so the search for conflicts is still made in full.
        const bool conflicts = checkConflicts(folder, options, !workTree.clean);
        MainQueue::post([weak, branch, sync, uncommitted, conflicts] {
            // The strong reference keeps the manager alive through the whole block, even if a
            // listener of notifyChanged releases the last other owner.
            const auto self = weak.lock();
            if (!self) return;
            // The tree has changed since a list that saw it the other way: that list is stale.
            if (uncommitted != self->hasUncommittedChanges_) self->clearChangedFilesCache();
            self->currentBranch_ = branch;
            self->syncStatus_ = sync;
            self->hasUncommittedChanges_ = uncommitted;
            self->hasConflicts_ = conflicts;
            self->notifyChanged();
            // Cleared only after the notification, so a listener that asks for a refresh from
            // inside it marks one as pending rather than starting a second beside this one.
            self->refreshRunning_ = false;
            // The flag is reset before the next refresh starts, so requests made during that one
            // are recorded anew and not lost.
            if (std::exchange(self->refreshPending_, false)) self->refreshStatus();
        });
    });
}

// ---- changed files ----

void GitManager::getChangedFiles(ChangedFilesCompletion completion) {
    // Drops the failure reason: this caller gets whatever files the listing holds and can't tell a
    // failed listing from an unchanged tree if that is empty.
    listChangedFiles([completion = std::move(completion)](ChangedFilesListing listing) {
        completion(std::move(listing.files));
    });
}

void GitManager::listChangedFiles(ListingCompletion completion) {
    if (!projectPath_) {
        completion({});
        return;
    }
    // The comparison is strict: a list 4.9 s old is served from the cache, one exactly 5 s old is
    // listed again. This path completes inside the call and does not renew the timestamp.
    if (changedFilesCache_ && now() - changedFilesCache_->timestamp < cacheTTL) {
        completion({.files = changedFilesCache_->files, .failure = std::nullopt});
        return;
    }
    startListing(weak_from_this(), *projectPath_, std::move(completion));
}

void GitManager::clearChangedFilesCache() {
    changedFilesCache_.reset();
    // The counter also reaches listings in flight. One that started at generation 3 finds 4 when
    // it returns, and its list is delivered but not cached. Resetting the cache alone would let
    // that older list fill it again.
    ++changedFilesGeneration_;
}

void GitManager::loadChangedFiles(const std::weak_ptr<GitManager>& manager,
                                  const std::string& folder, ChangedFilesCompletion completion) {
    startListing(manager, folder,
                 [completion = std::move(completion)](ChangedFilesListing listing) {
                     completion(std::move(listing.files));
                 });
}

void GitManager::startListing(const std::weak_ptr<GitManager>& manager, const std::string& folder,
                              ListingCompletion completion) {
    const auto self = manager.lock();
    if (!self) {
        // Posted rather than called directly, so the completion runs after this function has
        // returned, as it does when the manager exists.
        MainQueue::post([completion = std::move(completion)] { completion({}); });
        return;
    }
    // Options and generation are read here, on the main thread and before git starts. Reading the
    // generation in the job would miss a clearing that came between the request and its start.
    ThreadPool::shared().run([weak = manager, folder, options = self->cancellableOptions(),
                              generation = self->changedFilesGeneration_,
                              completion = std::move(completion)] {
        auto listing = ChangedFilesListing::list(folder, options);
        MainQueue::post([weak, generation, completion, listing = std::move(listing)] {
            const auto self = weak.lock();
            if (!self) {
                completion({});
                return;
            }
            // A list that began before files changed on disk is not kept for later requests.
            if (!listing.failure && generation == self->changedFilesGeneration_)
                self->changedFilesCache_ = ChangedFilesCache{listing.files, self->now()};
            // The requester gets the listing even when it was not cached, including a failed one
            // with its reason.
            completion(listing);
        });
    });
}

// ---- operations ----

void GitManager::commit(const std::string& message, OperationCompletion completion,
                        std::shared_ptr<GitCancellation> cancellation) {
    // The refusal has to come before beginOperation: a refused operation never reaches apply, so
    // nothing would clear the in-progress flag again.
    if (refuses(completion, SignIn::notNeeded)) return;
    beginOperation("Committing changes...");
    executeCommit(weak_from_this(), *projectPath_, message, std::move(completion),
                  std::move(cancellation));
}

void GitManager::commitAndPush(const std::string& message, OperationCompletion completion,
                               std::shared_ptr<GitCancellation> cancellation) {
    // Only the project folder is checked up front. Sign-in is checked by push once the commit is
    // made, so a signed-out user still gets the commit and then authRequired.
    if (refuses(completion, SignIn::notNeeded)) return;
    beginOperation("Committing changes...");
    executeCommit(
        weak_from_this(), *projectPath_, message,
        [weak = weak_from_this(), completion](GitOperationResult result) {
            if (!result.isSuccess()) {
                completion(std::move(result));
                return;
            }
            // A manager gone by now pushes nothing.
            const auto self = weak.lock();
            if (!self) return;
            // The match is on the exact text of the commit's result, so the wording there and here
            // must change together. As no commit was made in this case, a push failure is passed
            // on without the "committed" wording.
            if (result.message() == "Nothing to commit") {
                self->push(completion);
                return;
            }
            // The commit is made whatever the push comes to; a failure says so.
            self->push([completion](GitOperationResult pushed) {
                // Only errors are reworded. A success or authRequired passes through unchanged, so
                // the caller can still tell that a sign-in is needed.
                if (pushed.kind() == GitOperationResult::Kind::error)
                    pushed = GitOperationResult::error(
                        GitErrorText::committedButNotPushed(pushed.message()));
                completion(std::move(pushed));
            });
        },
        std::move(cancellation));
}

void GitManager::push(OperationCompletion completion) {
    if (refuses(completion, SignIn::required)) return;
    beginOperation("Pushing to GitHub...");
    // The branch is the one last published by a status refresh, copied now. A refresh that
    // publishes another while the push waits in the queue does not redirect it.
    executePush(weak_from_this(), *projectPath_, currentBranch_, std::move(completion));
}

void GitManager::pull(OperationCompletion completion) {
    if (refuses(completion, SignIn::required)) return;
    beginOperation("Pulling from GitHub...");
    // bind_front stores copies of the folder and branch, so the work owns its arguments and can
    // run after this call has returned. The true ends the span begun above.
    runOperation(weak_from_this(),
                 std::bind_front(GitOperations::pull, *projectPath_, currentBranch_), "Pull failed",
                 true, std::move(completion));
}

void GitManager::discardChanges(const ChangedFile& file, OperationCompletion completion) {
    if (refuses(completion, SignIn::notNeeded)) return;
    // No beginOperation here: a discard leaves isOperationInProgress alone, which executeDiscard
    // matches by passing false for endsOperation.
    executeDiscard(weak_from_this(), file, *projectPath_, std::move(completion));
}

void GitManager::discardChanges(const std::string& file, OperationCompletion completion) {
    discardChanges(ChangedFile{.path = file}, std::move(completion));
}

void GitManager::executeCommit(const std::weak_ptr<GitManager>& manager, const std::string& folder,
                               const std::string& message, OperationCompletion completion,
                               std::shared_ptr<GitCancellation> cancellation) {
    runOperation(manager, std::bind_front(GitOperations::commit, folder, message), "Commit failed",
                 true, std::move(completion), std::move(cancellation));
}

void GitManager::executePush(const std::weak_ptr<GitManager>& manager, const std::string& folder,
                             const std::string& branch, OperationCompletion completion) {
    runOperation(manager, std::bind_front(GitOperations::push, folder, branch), "Push failed", true,
                 std::move(completion));
}

void GitManager::executeDiscard(const std::weak_ptr<GitManager>& manager, const ChangedFile& file,
                                const std::string& folder, OperationCompletion completion) {
    // With true, a discard that finishes while a commit is queued behind it would clear the flag
    // that the commit has set.
    runOperation(manager, std::bind_front(DiscardOperation::discard, folder, file),
                 DiscardOperation::couldNotDiscard, false, std::move(completion));
}

void GitManager::executeDiscard(const std::weak_ptr<GitManager>& manager, const std::string& file,
                                const std::string& folder, OperationCompletion completion) {
    executeDiscard(manager, ChangedFile{.path = file}, folder, std::move(completion));
}

void GitManager::runOperation(const std::weak_ptr<GitManager>& manager, OperationWork work,
                              std::string goneText, bool endsOperation,
                              OperationCompletion completion,
                              std::shared_ptr<GitCancellation> cancellation) {
    // The strong reference lives only until the work is queued; the queued work itself holds the
    // manager weakly, so it doesn't prolong its life.
    const auto self = manager.lock();
    if (!self) {
        MainQueue::post([goneText = std::move(goneText), completion = std::move(completion)] {
            completion(GitOperationResult::error(goneText));
        });
        return;
    }
    // The work holds the queue, not the manager: a manager released meanwhile leaves the
    // queue to finish on its own.
    self->operationQueue_->async([queue = self->operationQueue_, weak = manager,
                                  options = self->operationOptions(std::move(cancellation)),
                                  work = std::move(work), goneText = std::move(goneText),
                                  endsOperation, completion = std::move(completion)] {
        // The second argument lets the work ask between its steps whether the manager still
        // exists. It only tests the weak reference and takes no ownership, so it can be called on
        // the queue's thread.
        auto outcome = work(options, [weak] { return !weak.expired(); });
        MainQueue::post(
            [weak, outcome = std::move(outcome), goneText, endsOperation, completion]() mutable {
                const auto self = weak.lock();
                if (!self) {
                    // Only an error is replaced by the general text. Work that finished keeps its
                    // true result, so a commit made after the manager went is still reported as
                    // made.
                    if (outcome.result.kind() == GitOperationResult::Kind::error)
                        outcome.result = GitOperationResult::error(goneText);
                    completion(std::move(outcome.result));
                    return;
                }
                // The effects come before the completion because a completion may start the next
                // operation, as commitAndPush does. In the other order, this call would clear the
                // in-progress flag that the push had just set.
                self->apply(outcome, endsOperation);
                completion(std::move(outcome.result));
            });
    });
}

bool GitManager::refuses(const OperationCompletion& completion, SignIn signIn) const {
    // The missing folder is checked first, so a signed-out user without a project gets the error
    // and not authRequired. Callers rely on false meaning that projectPath_ can be dereferenced.
    if (!projectPath_) {
        completion(GitOperationResult::error("No project configured"));
        return true;
    }
    if (signIn == SignIn::required && !isSignedIn()) {
        completion(GitOperationResult::authRequired());
        return true;
    }
    return false;
}

void GitManager::beginOperation(const std::string& message) {
    isOperationInProgress_ = true;
    lastOperationMessage_ = message;
    notifyChanged();
}

void GitManager::apply(const GitOperationOutcome& outcome, bool endsOperation) {
    if (endsOperation) isOperationInProgress_ = false;
    // An outcome without a message leaves the earlier text standing, such as the one set by
    // beginOperation.
    if (outcome.lastOperationMessage) lastOperationMessage_ = outcome.lastOperationMessage;
    // Forgotten before listeners are told, so one that asks for the changed files in response gets
    // a new listing and not the list from before the operation.
    if (outcome.clearsChangedFiles) clearChangedFilesCache();
    notifyChanged();
    if (outcome.refreshesStatus) refreshStatus();
}

// ---- pull preview and backup stash ----

void GitManager::buildPullPreview(PreviewCompletion completion) {
    if (!projectPath_) {
        completion(std::nullopt);
        return;
    }
    // Sharing the operation queue makes a preview wait for earlier operations, so it describes the
    // repository as they leave it. Unlike them it takes the cancellable options, as it is of no
    // use once the manager is gone.
    operationQueue_->async([queue = operationQueue_, weak = weak_from_this(),
                            folder = *projectPath_, options = cancellableOptions(),
                            completion = std::move(completion)] {
        auto preview =
            weak.expired() ? std::nullopt : GitOperations::buildPullPreview(folder, options);
        MainQueue::post([weak, preview = std::move(preview), completion]() mutable {
            // Checked again because the manager may have gone while the preview was built. The
            // completion still runs, with no preview.
            completion(weak.expired() ? std::nullopt : std::move(preview));
        });
    });
}

// ---- git ----

GitRunner::Result GitManager::runGit(const std::vector<std::string>& arguments,
                                     const std::string& folder, const GitRunner::Options& options) {
    GitRunner::Result result = GitRunner::run(arguments, folder, options);
    // A run that was cancelled before it started is expected when the manager goes, so it is not
    // logged as an error.
    if (!result.started && !result.cancelled)
        debugLog("[GitManager] Git error: " + result.launchError);
    if (result.timedOut) {
        // Whole seconds, rounded down: a timeout of 1500 ms is logged as 1 s.
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(options.timeout).count();
        debugLog("[GitManager] Git stopped after " + std::to_string(seconds) + " s: git " +
                 GitRunner::subcommand(arguments));
    }
    return result;
}

std::string GitManager::getCurrentBranch(const std::string& folder,
                                         const GitRunner::Options& options) {
    // On a detached HEAD git answers with the word "HEAD" instead of a branch name, and that word
    // is what gets returned.
    return std::string(
        trimmed(runGit({"rev-parse", "--abbrev-ref", "HEAD"}, folder, options).outputText()));
}

GitSyncStatus GitManager::getSyncStatus(const std::string& folder,
                                        const GitRunner::Options& options) {
    // A plain text search, not a parse of remote names: a URL that mentions origin counts.
    const std::string remotes = runGit({"remote", "-v"}, folder, options).outputText();
    if (remotes.find("origin") == std::string::npos) return GitSyncStatus{};

    // Fetching comes first so that origin/<branch> is current when it is counted against. Its
    // result is not used: offline, the counts are those against the last fetched state.
    GitOperations::fetchOrigin(folder, options);
    const std::string branch = getCurrentBranch(folder, options);
    // With three dots, git counts the commits that only one side has. The local branch stands on
    // the left, so the left count is ahead and the right one behind.
    GitSyncStatus status = parseAheadBehind(
        runGit({"rev-list", "--left-right", "--count", branch + "...origin/" + branch}, folder,
               options)
            .outputText());
    // Set even when the counts are 0 because origin has no such branch: the flag says that origin
    // is mentioned among the remotes, not that the branch exists there.
    status.hasRemote = true;
    return status;
}

GitManager::WorkTreeStatus GitManager::checkWorkTree(const std::string& folder,
                                                     const GitRunner::Options& options) {
    // When git runs to its end but exits with an error, a second query separates a damaged
    // repository from a folder that is none. Inside a work tree the result is uncommitted, outside
    // it is not, and clean is false in both cases.
    const auto status = runGit({"status", "--porcelain"}, folder, options);
    // A repository whose changes git can't list (a damaged index) is not in sync either.
    if (status.started && !status.cancelled && !status.timedOut && status.exitStatus != 0)
        return {runGit({"rev-parse", "--is-inside-work-tree"}, folder, options).succeeded(), false};
    const bool listed = !trimmed(status.outputText()).empty();
    // Empty output alone does not prove a clean tree, since a run that was stopped may also print
    // nothing; clean needs success as well.
    return {listed, status.succeeded() && !listed};
}

bool GitManager::checkConflicts(const std::string& folder, const GitRunner::Options& options,
                                bool treeDiffers) {
    // The filter U keeps unmerged paths only, so any output at all means a conflict. This query of
    // the index comes first because it can spare the search through the files.
    if (!trimmed(runGit({"diff", "--name-only", "--diff-filter=U"}, folder, options).outputText())
             .empty())
        return true;
    // Files that still show both versions after a pull are conflicts the user has to settle
    // too, though git's index knows nothing of them. In a tree that is as last committed no
    // file shows them, and the pass over the whole tree that would look is spared.
    if (!treeDiffers) return false;
    return !GitOperations::filesWithBothVersions(folder, options).empty();
}

GitSyncStatus GitManager::parseAheadBehind(const std::string& revListOutput) {
    // "2\t3\n" is trimmed and split into "2" and "3", which gives ahead 2 and behind 3. Empty
    // output gives 0 for both.
    const auto pieces = split(trimmed(revListOutput), "\t");
    GitSyncStatus status;
    status.ahead = GitLists::countOrZero(pieces.front());
    status.behind = GitLists::countOrZero(pieces.back());
    return status;
}

std::vector<ChangedFile> GitManager::parseChangedFiles(const std::string& numstatOutput,
                                                       const std::string& porcelainOutput) {
    return ChangedFilesListing::parse(numstatOutput, porcelainOutput);
}

GitRunner::Options GitManager::cancellableOptions() const {
    return {.timeout = options_.gitTimeout,
            .cancellation = cancellation_,
            .environment = options_.gitEnvironment};
}

GitRunner::Options GitManager::operationOptions(
    std::shared_ptr<GitCancellation> cancellation) const {
    // The manager's own cancellation is left out on purpose, so its destruction can't cut a commit
    // or rebase short. When the caller gives none, only the timeout ends the git.
    return {.timeout = options_.operationTimeout,
            .cancellation = std::move(cancellation),
            .environment = options_.gitEnvironment};
}

bool GitManager::isSignedIn() const {
    // Asked at each push or pull and not remembered, so signing in takes effect on the next
    // attempt.
    return options_.isSignedIn ? options_.isSignedIn()
                               : GitHubAuthManager::shared().isAuthenticated();
}

std::chrono::steady_clock::time_point GitManager::now() const {
    return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

}  // namespace vantry
