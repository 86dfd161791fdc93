#include "git/git_manager.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "git/git_credential_helper.h"
#include "platform/debug_log.h"
#include "platform/git_cancellation.h"
#include "platform/git_lists.h"
#include "platform/main_queue.h"
#include "platform/serial_queue.h"
#include "platform/text_split.h"
#include "platform/thread_pool.h"

namespace vantry {

namespace {

// The arguments with the options that let git ask Vantry's credential helper for GitHub
// (and no other helper) put first: for the commands that talk to origin.
std::vector<std::string> withCredentials(std::vector<std::string> arguments) {
    auto line = GitCredentialHelper::gitConfigArguments();
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

}  // namespace

GitManager::GitManager() : GitManager(Options{}) {}

GitManager::GitManager(Options options)
    : options_(std::move(options)),
      cancellation_(std::make_shared<GitCancellation>()),
      statusQueue_(std::make_unique<SerialQueue>()) {
    debugLog("[GitManager] Initialized");
}

GitManager::~GitManager() { cancellation_->cancel(); }

void GitManager::setProjectPath(std::optional<std::string> path) {
    projectPath_ = std::move(path);
    refreshStatus();
}

void GitManager::refreshStatus() {
    if (!projectPath_) return;
    if (refreshRunning_) {
        refreshPending_ = true;
        return;
    }
    startStatusRefresh(*projectPath_);
}

void GitManager::startStatusRefresh(const std::string& folder) {
    refreshRunning_ = true;
    // Once the manager is gone its cancellation keeps every step from running git, and each
    // yields its empty value.
    statusQueue_->async([weak = weak_from_this(), folder, options = gitOptions()] {
        const std::string branch = getCurrentBranch(folder, options);
        const GitSyncStatus sync = getSyncStatus(folder, options);
        const bool uncommitted = checkUncommittedChanges(folder, options);
        const bool conflicts = checkConflicts(folder, options);
        MainQueue::post([weak, branch, sync, uncommitted, conflicts] {
            const auto self = weak.lock();
            if (!self) return;
            self->currentBranch_ = branch;
            self->syncStatus_ = sync;
            self->hasUncommittedChanges_ = uncommitted;
            self->hasConflicts_ = conflicts;
            self->notifyChanged();
            self->refreshRunning_ = false;
            if (std::exchange(self->refreshPending_, false)) self->refreshStatus();
        });
    });
}

void GitManager::getChangedFiles(ChangedFilesCompletion completion) {
    if (!projectPath_) {
        completion({});
        return;
    }
    if (changedFilesCache_ && now() - changedFilesCache_->timestamp < cacheTTL) {
        completion(changedFilesCache_->files);
        return;
    }
    ThreadPool::shared().run([weak = weak_from_this(), folder = *projectPath_,
                              options = gitOptions(), completion = std::move(completion)] {
        if (weak.expired()) {
            MainQueue::post([completion] { completion({}); });
            return;
        }
        const std::string numstat =
            runGit({"diff", "--numstat", "-z", "HEAD"}, folder, options).standardOutput;
        const std::string porcelain =
            runGit({"status", "--porcelain", "-z"}, folder, options).standardOutput;
        auto files = parseChangedFiles(numstat, porcelain);
        MainQueue::post([weak, completion, files = std::move(files)] {
            if (const auto self = weak.lock())
                self->changedFilesCache_ = ChangedFilesCache{files, self->now()};
            completion(files);
        });
    });
}

GitRunner::Result GitManager::runGit(const std::vector<std::string>& arguments,
                                     const std::string& folder, const GitRunner::Options& options) {
    GitRunner::Result result = GitRunner::run(arguments, folder, options);
    if (!result.started && !result.cancelled)
        debugLog("[GitManager] Git error: " + result.launchError);
    if (result.timedOut) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(options.timeout).count();
        debugLog("[GitManager] Git stopped after " + std::to_string(seconds) + " s: git " +
                 (arguments.empty() ? std::string() : arguments.front()));
    }
    return result;
}

std::string GitManager::getCurrentBranch(const std::string& folder,
                                         const GitRunner::Options& options) {
    return std::string(
        trimmed(runGit({"rev-parse", "--abbrev-ref", "HEAD"}, folder, options).outputText()));
}

GitSyncStatus GitManager::getSyncStatus(const std::string& folder,
                                        const GitRunner::Options& options) {
    // A plain text search, not a parse of remote names: a URL that mentions origin counts.
    const std::string remotes = runGit({"remote", "-v"}, folder, options).outputText();
    if (remotes.find("origin") == std::string::npos) return GitSyncStatus{};

    runGit(withCredentials({"fetch", "origin"}), folder, options);
    const std::string branch = getCurrentBranch(folder, options);
    GitSyncStatus status = parseAheadBehind(
        runGit({"rev-list", "--left-right", "--count", branch + "...origin/" + branch}, folder,
               options)
            .outputText());
    status.hasRemote = true;
    return status;
}

bool GitManager::checkUncommittedChanges(const std::string& folder,
                                         const GitRunner::Options& options) {
    return !trimmed(runGit({"status", "--porcelain"}, folder, options).outputText()).empty();
}

bool GitManager::checkConflicts(const std::string& folder, const GitRunner::Options& options) {
    return !trimmed(
                runGit({"diff", "--name-only", "--diff-filter=U"}, folder, options).outputText())
                .empty();
}

GitSyncStatus GitManager::parseAheadBehind(const std::string& revListOutput) {
    const auto pieces = split(trimmed(revListOutput), "\t");
    GitSyncStatus status;
    status.ahead = GitLists::countOrZero(pieces.front());
    status.behind = GitLists::countOrZero(pieces.back());
    return status;
}

std::vector<ChangedFile> GitManager::parseChangedFiles(const std::string& numstatOutput,
                                                       const std::string& porcelainOutput) {
    // A path met twice keeps its last counts.
    std::map<std::string, std::pair<int, int>> counts;
    for (const auto& row : GitLists::numstatRows(numstatOutput))
        counts[row.arrowPath()] = {GitLists::countOrZero(row.added),
                                   GitLists::countOrZero(row.removed)};

    std::vector<ChangedFile> files;
    std::set<std::string> seen;
    for (const auto& [path, countOrZeros] : counts) {
        seen.insert(path);
        files.push_back(ChangedFile{newChangeId(), path, countOrZeros.first, countOrZeros.second});
    }

    // Untracked files have no line counts of their own: each counts as one added line.
    for (const auto& entry : GitLists::statusEntries(porcelainOutput)) {
        if (entry.status.find('?') == std::string::npos) continue;
        if (seen.insert(entry.path).second)
            files.push_back(ChangedFile{newChangeId(), entry.path, 1, 0});
    }

    std::stable_sort(files.begin(), files.end(),
                     [](const ChangedFile& a, const ChangedFile& b) { return a.path < b.path; });
    return files;
}

GitRunner::Options GitManager::gitOptions() const {
    return {.timeout = options_.gitTimeout, .cancellation = cancellation_};
}

std::chrono::steady_clock::time_point GitManager::now() const {
    return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

}  // namespace vantry
