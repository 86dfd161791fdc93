#include "git/git_manager.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "platform/debug_log.h"
#include "platform/git_lists.h"
#include "platform/main_queue.h"
#include "platform/text_split.h"
#include "platform/thread_pool.h"

namespace vantry {

GitManager::GitManager() : GitManager(Options{}) {}

GitManager::GitManager(Options options) : options_(std::move(options)) {
    debugLog("[GitManager] Initialized");
}

void GitManager::setProjectPath(std::optional<std::string> path) {
    projectPath_ = std::move(path);
    if (projectPath_) startStatusRefresh(*projectPath_);
}

void GitManager::refreshStatus() {
    if (projectPath_) startStatusRefresh(*projectPath_);
}

void GitManager::startStatusRefresh(const std::string& folder) {
    ThreadPool::shared().run([weak = weak_from_this(), folder, timeout = options_.gitTimeout] {
        // A manager released meanwhile gets no further git runs.
        const auto alive = [&weak] { return !weak.expired(); };
        const std::string branch = alive() ? getCurrentBranch(folder, timeout) : std::string();
        const GitSyncStatus sync = alive() ? getSyncStatus(folder, timeout) : GitSyncStatus{};
        const bool uncommitted = alive() && checkUncommittedChanges(folder, timeout);
        const bool conflicts = alive() && checkConflicts(folder, timeout);
        MainQueue::post([weak, branch, sync, uncommitted, conflicts] {
            const auto self = weak.lock();
            if (!self) return;
            self->currentBranch_ = branch;
            self->syncStatus_ = sync;
            self->hasUncommittedChanges_ = uncommitted;
            self->hasConflicts_ = conflicts;
            self->notifyChanged();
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
                              timeout = options_.gitTimeout, completion = std::move(completion)] {
        if (weak.expired()) {
            MainQueue::post([completion] { completion({}); });
            return;
        }
        const std::string numstat =
            runGit({"diff", "--numstat", "-z", "HEAD"}, folder, timeout).standardOutput;
        const std::string porcelain =
            runGit({"status", "--porcelain", "-z"}, folder, timeout).standardOutput;
        auto files = parseChangedFiles(numstat, porcelain);
        MainQueue::post([weak, completion, files = std::move(files)] {
            if (const auto self = weak.lock())
                self->changedFilesCache_ = ChangedFilesCache{files, self->now()};
            completion(files);
        });
    });
}

GitRunner::Result GitManager::runGit(const std::vector<std::string>& arguments,
                                     const std::string& folder, std::chrono::milliseconds timeout) {
    GitRunner::Result result = GitRunner::run(arguments, folder, {.timeout = timeout});
    if (!result.started) debugLog("[GitManager] Git error: " + result.launchError);
    if (result.timedOut) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        debugLog("[GitManager] Git stopped after " + std::to_string(seconds) + " s: git " +
                 (arguments.empty() ? std::string() : arguments.front()));
    }
    return result;
}

std::string GitManager::getCurrentBranch(const std::string& folder,
                                         std::chrono::milliseconds timeout) {
    return std::string(
        trimmed(runGit({"rev-parse", "--abbrev-ref", "HEAD"}, folder, timeout).outputText()));
}

GitSyncStatus GitManager::getSyncStatus(const std::string& folder,
                                        std::chrono::milliseconds timeout) {
    // A plain text search, not a parse of remote names: a URL that mentions origin counts.
    const std::string remotes = runGit({"remote", "-v"}, folder, timeout).outputText();
    if (remotes.find("origin") == std::string::npos) return GitSyncStatus{};

    runGit({"fetch", "origin"}, folder, timeout);
    const std::string branch = getCurrentBranch(folder, timeout);
    GitSyncStatus status = parseAheadBehind(
        runGit({"rev-list", "--left-right", "--count", branch + "...origin/" + branch}, folder,
               timeout)
            .outputText());
    status.hasRemote = true;
    return status;
}

bool GitManager::checkUncommittedChanges(const std::string& folder,
                                         std::chrono::milliseconds timeout) {
    return !trimmed(runGit({"status", "--porcelain"}, folder, timeout).outputText()).empty();
}

bool GitManager::checkConflicts(const std::string& folder, std::chrono::milliseconds timeout) {
    return !trimmed(
                runGit({"diff", "--name-only", "--diff-filter=U"}, folder, timeout).outputText())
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

std::chrono::steady_clock::time_point GitManager::now() const {
    return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

}  // namespace vantry
