#include "git/git_manager.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "platform/debug_log.h"
#include "platform/main_queue.h"
#include "platform/text_split.h"
#include "platform/thread_pool.h"

namespace vantry {

namespace {

// A signed decimal integer with an optional sign; anything else, or a value out of range,
// counts 0 (git prints "-" for the line counts of a binary file).
int countOf(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') {
        piece.remove_prefix(1);
        if (!piece.empty() && piece.front() == '-') return 0;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (piece.empty() || error != std::errc() || end != piece.data() + piece.size()) return 0;
    return value;
}

}  // namespace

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
            runGit({"diff", "--numstat", "HEAD"}, folder, timeout).outputText();
        const std::string porcelain =
            runGit({"status", "--porcelain"}, folder, timeout).outputText();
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
    status.ahead = countOf(pieces.front());
    status.behind = countOf(pieces.back());
    return status;
}

std::vector<ChangedFile> GitManager::parseChangedFiles(const std::string& numstatOutput,
                                                       const std::string& porcelainOutput) {
    std::map<std::string, std::pair<int, int>> counts;
    for (const auto line : nonEmptyLines(numstatOutput)) {
        const auto pieces = split(line, "\t");
        if (pieces.size() < 3) continue;
        counts[std::string(pieces[2])] = {countOf(pieces[0]), countOf(pieces[1])};
    }

    std::vector<ChangedFile> files;
    std::set<std::string> seen;
    for (const auto& [path, lineCounts] : counts) {
        seen.insert(path);
        files.push_back(ChangedFile{newChangeId(), path, lineCounts.first, lineCounts.second});
    }

    // Untracked files have no line counts of their own: each counts as one added line.
    for (const auto line : nonEmptyLines(porcelainOutput)) {
        if (line.size() <= 2) continue;
        const auto status = line.substr(0, 2);
        if (status.find('?') == std::string_view::npos) continue;
        const auto rest = trimmed(line.size() > 3 ? line.substr(3) : std::string_view());
        std::string_view path = rest;
        if (rest.find(" -> ") != std::string_view::npos) {
            for (const auto piece : split(rest, " -> "))
                if (!piece.empty()) path = piece;
        }
        if (seen.insert(std::string(path)).second)
            files.push_back(ChangedFile{newChangeId(), std::string(path), 1, 0});
    }

    std::stable_sort(files.begin(), files.end(),
                     [](const ChangedFile& a, const ChangedFile& b) { return a.path < b.path; });
    return files;
}

std::chrono::steady_clock::time_point GitManager::now() const {
    return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

}  // namespace vantry
