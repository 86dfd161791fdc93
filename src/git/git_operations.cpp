#include "git/git_operations.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string_view>
#include <utility>

#include "git/git_credential_helper.h"
#include "git/git_error_text.h"
#include "git/git_manager.h"
#include "platform/debug_log.h"
#include "platform/fd_io.h"
#include "platform/git_lists.h"
#include "platform/text_split.h"

namespace vantry::GitOperations {

namespace {

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// Why git could not be started, as the user can act on it.
std::string launchFailure(const std::string& folder, const std::string& launchError) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return "The project folder can't be found. It may have been moved or deleted.";
    if (::access(GitRunner::gitExecutable, X_OK) != 0)
        return std::string("Git isn't installed at ") + GitRunner::gitExecutable +
               ". Install git, then try again.";
    // "Could not start /usr/bin/git: <reason>": the reason alone.
    const auto colon = launchError.rfind(": ");
    const std::string reason =
        colon == std::string::npos ? launchError : launchError.substr(colon + 2);
    return "Git could not be started (" + reason + "). Try again.";
}

// The sentence for a run that failed: why git could not start or did not finish, else the
// keyword table's sentence for what it printed, else the operation's own failure text.
std::string failureSentence(const std::string& folder, const GitRunner::Result& run,
                            const std::string& fallback) {
    if (run.cancelled) return fallback;
    if (!run.started) return launchFailure(folder, run.launchError);
    if (run.timedOut) return "Git took too long and was stopped.";
    const std::string sentence = GitErrorText::friendlyGitError(run.combinedText());
    return sentence.empty() ? fallback : sentence;
}

GitOperationOutcome failed(std::string message) {
    return {.result = GitOperationResult::error(std::move(message))};
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The files whose index entries are unmerged.
std::vector<std::string> unmergedFiles(const std::string& folder,
                                       const GitRunner::Options& options) {
    return GitLists::paths(
        GitManager::runGit({"diff", "--name-only", "-z", "--diff-filter=U"}, folder, options)
            .standardOutput);
}

// A rebase or merge that stopped (git keeps its state in the repository's git folder until
// it is finished or cancelled), with the files that still have conflicts.
GitErrorText::UnfinishedWork unfinishedWork(const std::string& folder,
                                            const GitRunner::Options& options) {
    using Step = GitErrorText::UnfinishedWork::Step;
    GitErrorText::UnfinishedWork work;
    const std::string paths =
        GitManager::runGit({"rev-parse", "--git-path", "rebase-merge", "--git-path", "rebase-apply",
                            "--git-path", "MERGE_HEAD"},
                           folder, options)
            .outputText();
    const auto lines = nonEmptyLines(paths);
    const auto present = [&](size_t at) {
        if (at >= lines.size()) return false;
        std::error_code error;
        return std::filesystem::exists(std::filesystem::path(folder) / lines[at], error);
    };
    if (present(0) || present(1))
        work.step = Step::rebase;
    else if (present(2))
        work.step = Step::merge;
    work.conflicted = unmergedFiles(folder, options);
    return work;
}

std::optional<std::string> unfinishedWorkRefusal(const std::string& folder,
                                                 const GitRunner::Options& options,
                                                 const std::string& action,
                                                 const std::string& retry) {
    const auto work = unfinishedWork(folder, options);
    if (work.step == GitErrorText::UnfinishedWork::Step::none && work.conflicted.empty())
        return std::nullopt;
    return GitErrorText::unfinishedWorkRefusal(work, action, retry);
}

// An added line of a diff that is a marker git writes when the user's stashed work goes
// back over changed lines: "<<<<<<< Updated upstream" or ">>>>>>> Stashed changes" (the
// marker's length may be set per file).
bool addsBackupMarker(std::string_view line) {
    if (!line.starts_with('+')) return false;
    line.remove_prefix(1);
    for (const auto& [mark, label] : {std::pair{'<', std::string_view(" Updated upstream")},
                                      std::pair{'>', std::string_view(" Stashed changes")}}) {
        const size_t run = std::min(line.find_first_not_of(mark), line.size());
        if (run >= 7 && line.substr(run).starts_with(label)) return true;
    }
    return false;
}

// The files that hold markers of a put-back backup that HEAD does not: both versions are
// still there, waiting for the user to keep the right parts.
std::vector<std::string> filesWithBothVersions(const std::string& folder,
                                               const GitRunner::Options& options) {
    const auto candidates = GitLists::paths(
        GitManager::runGit({"diff", "--name-only", "-z",
                            "-G^(<{7,} Updated upstream|>{7,} Stashed changes)", "HEAD"},
                           folder, options)
            .standardOutput);
    std::vector<std::string> files;
    for (const auto& path : candidates) {
        const std::string diff =
            GitManager::runGit({"diff", "-U0", "HEAD", "--", path}, folder, options).standardOutput;
        for (const auto line : split(diff, '\n')) {
            if (addsBackupMarker(line)) {
                files.push_back(path);
                break;
            }
        }
    }
    return files;
}

// The commit message in a new private file of the temporary folder, removed when this goes.
class MessageFile {
  public:
    explicit MessageFile(const std::string& message) {
        std::error_code error;
        const auto folder = std::filesystem::temp_directory_path(error);
        std::string pattern =
            ((error ? std::filesystem::path("/tmp") : folder) / "vantry-commit-message-XXXXXX")
                .string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return;
        const bool written = writeAllToFd(fd, message);
        ::close(fd);
        if (written)
            path_ = pattern;
        else
            ::unlink(pattern.c_str());
    }
    ~MessageFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    MessageFile(const MessageFile&) = delete;
    MessageFile& operator=(const MessageFile&) = delete;

    // Empty when the file could not be written.
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

GitOperationOutcome pullOnce(const std::string& folder, const std::string& branch,
                             const GitRunner::Options& options, const StillWanted& stillWanted) {
    if (!stillWanted()) return failed("Pull failed");
    fetchOrigin(folder, options);
    if (!stillWanted()) return failed("Pull failed");
    const auto run = GitManager::runGit(withCredentials({"pull", "--rebase", "origin", branch}),
                                        folder, options);
    const std::string output = run.combinedText();
    debugLog("[GitManager] Pull result: " + output);

    if (run.succeeded()) {
        return {.result = GitOperationResult::success("Pulled successfully"),
                .lastOperationMessage = "Pulled from GitHub",
                .refreshesStatus = true};
    }
    if (run.started && contains(output, "CONFLICT")) {
        // The files both sides change, as the stopped rebase left them, before it goes.
        auto files = unmergedFiles(folder, options);
        if (files.empty()) files = GitErrorText::parseConflictFiles(output);
        // Left stopped, the rebase would sit on a detached HEAD with conflict markers that
        // the next commit would take in; the tree goes back to how it was before the pull.
        GitManager::runGit({"rebase", "--abort"}, folder, options);
        return {.result = GitOperationResult::conflict(std::move(files)), .refreshesStatus = true};
    }
    if (run.started && GitErrorText::reportsAuthenticationFailure(output))
        return {.result = GitOperationResult::authRequired()};
    return failed(failureSentence(folder, run, "Pull failed"));
}

// Whether tracked files have changes that are not committed, staged or not: what keeps
// "pull --rebase" from starting. Untracked files do not count.
bool hasTrackedChanges(const std::string& folder, const GitRunner::Options& options) {
    return !GitManager::runGit({"status", "--porcelain", "-z", "--untracked-files=no"}, folder,
                               options)
                .standardOutput.empty();
}

// Puts the backup stash (by its commit) back. Where it changes the same lines as the pull
// brought, the files keep both versions, their index entries go back to HEAD's, the stash
// keeps the backup and the pull is reported done with those files.
void restoreBackup(const std::string& folder, const std::string& backup,
                   const GitRunner::Options& options, GitOperationOutcome& outcome) {
    const auto notPutBack = [&outcome] {
        outcome.result = GitOperationResult::error(GitErrorText::backupNotPutBack());
        outcome.lastOperationMessage.reset();
        outcome.refreshesStatus = true;
    };
    // The backup's place in the list: the newest entry, unless something was stashed since.
    const std::string list =
        GitManager::runGit({"stash", "list", "--format=%H"}, folder, options).outputText();
    const auto entries = nonEmptyLines(list);
    const auto at = std::find(entries.begin(), entries.end(), backup);
    if (at == entries.end()) {
        notPutBack();
        return;
    }
    const std::string entry = "stash@{" + std::to_string(at - entries.begin()) + "}";
    const auto pop = GitManager::runGit({"stash", "pop", entry}, folder, options);
    if (pop.succeeded()) return;
    debugLog("[GitManager] Backup restore result: " + pop.combinedText());

    const auto overlapping = unmergedFiles(folder, options);
    if (!overlapping.empty()) {
        // Both versions stay in the files; the index says nothing is half-merged, so later
        // pulls, pushes and commits are not held up by it.
        std::vector<std::string> reset = {"reset", "-q", "--"};
        reset.insert(reset.end(), overlapping.begin(), overlapping.end());
        GitManager::runGit(reset, folder, options);
        if (outcome.result.isSuccess()) {
            outcome.result = GitOperationResult::pulledWithOverlaps(overlapping);
            return;
        }
    }
    notPutBack();
}

}  // namespace

std::vector<std::string> withCredentials(const std::vector<std::string>& arguments) {
    auto line = GitCredentialHelper::gitConfigArguments();
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

void fetchOrigin(const std::string& folder, const GitRunner::Options& options) {
    GitManager::runGit(withCredentials({"fetch", "--no-write-fetch-head", "origin"}), folder,
                       options);
}

GitOperationOutcome commit(const std::string& folder, const std::string& message,
                           const GitRunner::Options& options, const StillWanted& stillWanted) {
    if (!stillWanted()) return failed("Commit failed");
    // "add -A" would mark conflicted files resolved, and a commit now would go onto a
    // stopped rebase or merge, or take in the markers of both versions.
    if (auto refusal = unfinishedWorkRefusal(folder, options, "committed", "commit"))
        return failed(std::move(*refusal));
    if (const auto files = filesWithBothVersions(folder, options); !files.empty())
        return failed(GitErrorText::bothVersionsRefusal(files));
    if (!stillWanted()) return failed("Commit failed");

    const auto stage = GitManager::runGit({"add", "-A"}, folder, options);
    debugLog("[GitManager] Stage result: " + stage.outputText());
    if (!stage.succeeded()) return failed(failureSentence(folder, stage, "Commit failed"));
    if (!stillWanted()) return failed("Commit failed");

    const MessageFile messageFile(message);
    if (messageFile.path().empty()) return failed("Commit failed");
    const auto run = GitManager::runGit({"commit", "-F", messageFile.path()}, folder, options);
    const std::string output = run.combinedText();
    debugLog("[GitManager] Commit result: " + output);
    if (run.succeeded()) {
        return {.result = GitOperationResult::success("Changes committed successfully"),
                .lastOperationMessage = "Changes committed",
                .clearsChangedFiles = true,
                .refreshesStatus = true};
    }
    // git exits 1 when there is nothing to commit.
    if (run.started && !run.timedOut && contains(output, "nothing to commit"))
        return {.result = GitOperationResult::success("Nothing to commit")};
    return failed(failureSentence(folder, run, "Commit failed"));
}

GitOperationOutcome push(const std::string& folder, const std::string& branch,
                         const GitRunner::Options& options, const StillWanted& stillWanted) {
    if (!stillWanted()) return failed("Push failed");
    const auto run =
        GitManager::runGit(withCredentials({"push", "-u", "origin", branch}), folder, options);
    const std::string output = run.combinedText();
    debugLog("[GitManager] Push result: " + output);
    if (run.succeeded()) {
        return {.result = GitOperationResult::success("Pushed successfully"),
                .lastOperationMessage = "Pushed to GitHub",
                .refreshesStatus = true};
    }
    if (run.started && GitErrorText::reportsAuthenticationFailure(output))
        return {.result = GitOperationResult::authRequired()};
    if (run.started && (contains(output, "non-fast-forward") || contains(output, "rejected")))
        return failed(GitErrorText::pushRejected);
    return failed(failureSentence(folder, run, "Push failed"));
}

GitOperationOutcome pull(const std::string& folder, const std::string& branch,
                         const GitRunner::Options& options, const StillWanted& stillWanted) {
    if (!stillWanted()) return failed("Pull failed");
    if (auto refusal = unfinishedWorkRefusal(folder, options, "pulled", "pull"))
        return failed(std::move(*refusal));

    // git does not rebase over uncommitted changes of tracked files: those are kept aside
    // first, whatever the preview expected. Untracked files (installed packages included)
    // stay where they are.
    std::optional<std::string> backup;
    if (hasTrackedChanges(folder, options)) {
        auto stash = takeBackupStash(folder, options);
        if (!stash.run.succeeded())
            return failed(GitErrorText::backupNotTaken(
                failureSentence(folder, stash.run, "Your work is as it was.")));
        backup = std::move(stash.commit);
    }
    GitOperationOutcome outcome = pullOnce(folder, branch, options, stillWanted);
    if (backup) restoreBackup(folder, *backup, options, outcome);
    return outcome;
}

BackupStash takeBackupStash(const std::string& folder, const GitRunner::Options& options) {
    BackupStash stash{
        .run = GitManager::runGit({"stash", "push", "-m", "Vantry backup before pull " + utcNow()},
                                  folder, options),
        .commit = std::nullopt};
    // git says "No local changes to save" (and exits 0) when there is nothing to keep.
    if (stash.run.succeeded() && !contains(stash.run.combinedText(), "No local changes"))
        stash.commit = std::string(trimmed(
            GitManager::runGit({"rev-parse", "-q", "--verify", "refs/stash"}, folder, options)
                .outputText()));
    return stash;
}

std::optional<PullPreview> buildPullPreview(const std::string& folder,
                                            const GitRunner::Options& options) {
    const std::string branch = GitManager::getCurrentBranch(folder, options);
    fetchOrigin(folder, options);
    const std::string ref = "origin/" + branch;
    if (!GitManager::runGit({"rev-parse", "--verify", ref}, folder, options).succeeded())
        return std::nullopt;

    const int behind = GitLists::countOrZero(trimmed(
        GitManager::runGit({"rev-list", "--count", "HEAD.." + ref}, folder, options).outputText()));
    if (behind < 1) return PullPreview{};

    PullPreview preview;
    preview.behindCount = behind;
    preview.commits = PullPreview::commitsFromLog(
        GitManager::runGit({"log", "-z", "HEAD.." + ref, PullPreview::logFormat, "--reverse"},
                           folder, options)
            .standardOutput);
    // What the team's commits change since the common ancestor: the user's own commits on
    // a branch that is also ahead are not incoming.
    const std::string nameStatus =
        GitManager::runGit({"diff", "--name-status", "-z", "HEAD..." + ref}, folder, options)
            .standardOutput;
    // Staged or not; untracked files do not count.
    std::set<std::string> localChanges;
    for (const auto& arguments :
         {std::vector<std::string>{"diff", "--name-only", "-z", "HEAD"},
          std::vector<std::string>{"diff", "--name-only", "-z", "--cached"}}) {
        for (auto& path :
             GitLists::paths(GitManager::runGit(arguments, folder, options).standardOutput))
            localChanges.insert(std::move(path));
    }
    preview.fileChanges =
        PullPreview::fileChangesFromNameStatus(nameStatus, localChanges, preview.conflictCount);
    return preview;
}

}  // namespace vantry::GitOperations
