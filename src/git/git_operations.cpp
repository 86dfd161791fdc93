#include "git/git_operations.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <variant>

#include "git/git_credential_helper.h"
#include "git/git_error_text.h"
#include "git/git_manager.h"
#include "git/pull_backup.h"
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

using PullBackup::unmergedFiles;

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

// The marker size git writes in each file (its conflict-marker-size attribute, 7 unless set).
std::map<std::string, size_t> markerSizes(const std::vector<std::string>& paths,
                                          const std::string& folder,
                                          const GitRunner::Options& options) {
    std::vector<std::string> arguments = {"check-attr", "-z", "conflict-marker-size", "--"};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    // "path NUL attribute NUL value NUL", one triple a path.
    const std::string output = GitManager::runGit(arguments, folder, options).standardOutput;
    const auto fields = split(output, '\0');
    std::map<std::string, size_t> sizes;
    for (size_t at = 0; at + 2 < fields.size(); at += 3) {
        const int size = GitLists::countOrZero(fields[at + 2]);
        sizes[std::string(fields[at])] = size > 0 ? static_cast<size_t>(size) : 7;
    }
    return sizes;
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

// The branch handed in or, when none was known as the operation started (the first status
// refresh had not ended yet), the one checked out now.
std::string branchOrCurrent(const std::string& folder, const std::string& given,
                            const GitRunner::Options& options) {
    return given.empty() ? GitManager::getCurrentBranch(folder, options) : given;
}

bool isAncestor(const std::string& older, const std::string& newer, const std::string& folder,
                const GitRunner::Options& options) {
    return GitManager::runGit({"merge-base", "--is-ancestor", older, newer}, folder, options)
        .succeeded();
}

bool rebaseInProgress(const std::string& folder, const GitRunner::Options& options) {
    return unfinishedWork(folder, options).step == GitErrorText::UnfinishedWork::Step::rebase;
}

// The files the team's commits add that the user has on disk where git does not track them
// (ignored ones too): the local step would refuse to overwrite the former and overwrite the
// latter without a word.
std::vector<std::string> untrackedInTheWay(const std::string& folder, const std::string& target,
                                           const GitRunner::Options& options) {
    std::vector<std::string> files;
    for (auto& path : GitLists::paths(GitManager::runGit({"diff", "--name-only", "--no-renames",
                                                          "-z", "--diff-filter=A", "HEAD", target},
                                                         folder, options)
                                          .standardOutput)) {
        std::error_code error;
        if (!std::filesystem::exists(
                std::filesystem::symlink_status(std::filesystem::path(folder) / path, error)))
            continue;
        if (!GitManager::runGit({"ls-files", "-z", "--", path}, folder, options)
                 .standardOutput.empty())
            continue;
        files.push_back(std::move(path));
    }
    return files;
}

// Moves the branch onto the fetched commit: a fast-forward when the user has no commits of
// their own to carry, else a rebase of those commits. What it came to is judged afterwards
// from the repository, not from git's exit: a hook may outlive the time limit after the work
// is done, or stop it partway.
GitRunner::Result localStep(const std::string& folder, const std::string& target,
                            const GitRunner::Options& options) {
    const bool fastForward = isAncestor("HEAD", target, folder, options);
    return GitManager::runGit(
        fastForward
            ? std::vector<std::string>{"merge", "--ff-only", "--no-autostash", "--no-stat", target}
            : std::vector<std::string>{"rebase", "--no-autostash", target},
        folder, options);
}

// The outcome of a local step that did not land, with the files it names.
GitOperationOutcome stepFailure(const std::string& folder, const GitRunner::Result& step,
                                std::vector<std::string> conflicted,
                                const PullBackup::Taken& backup) {
    const std::string output = step.combinedText();
    if (step.started && !step.timedOut && !step.cancelled && contains(output, "CONFLICT")) {
        if (conflicted.empty()) conflicted = GitErrorText::parseConflictFiles(output);
        return {.result = GitOperationResult::conflict(std::move(conflicted)),
                .refreshesStatus = true};
    }
    if (!backup.alwaysChanged.empty() &&
        (contains(output, "unstaged changes") || contains(output, "would be overwritten")))
        return failed(GitErrorText::alwaysChangedRefusal(backup.alwaysChanged));
    if (step.timedOut || step.cancelled)
        return failed(
            std::string(step.timedOut ? "Git took too long and was stopped." : "Pull failed.") +
            " Nothing was pulled.");
    return failed(failureSentence(folder, step, "Pull failed"));
}

// Puts the backup back once the local step is over, and says where the work is when it can't.
void putBackAfterPull(const std::string& folder, const PullBackup::Taken& backup,
                      const GitRunner::Options& options, GitOperationOutcome& outcome) {
    // Only ever over a finished branch: work applied onto a stopped rebase would go with
    // whatever cancels it.
    if (rebaseInProgress(folder, options)) {
        outcome = failed(GitErrorText::backupKeptDuringRebase(backup.message));
        outcome.refreshesStatus = true;
        return;
    }
    const auto back = PullBackup::putBack(folder, backup, options);
    using Outcome = PullBackup::PutBack::Outcome;
    if (back.outcome == Outcome::putBack) return;
    if (back.outcome == Outcome::overlaps && outcome.result.isSuccess()) {
        const std::string shortCommit = std::string(
            trimmed(GitManager::runGit({"rev-parse", "--short", backup.commit}, folder, options)
                        .outputText()));
        outcome.result =
            GitOperationResult::pulledWithOverlaps(back.overlaps, backup.message, shortCommit);
        return;
    }
    outcome.result = GitOperationResult::error(GitErrorText::backupNotPutBack(backup.message));
    outcome.lastOperationMessage.reset();
    outcome.refreshesStatus = true;
}

}  // namespace

std::vector<std::string> filesWithBothVersions(const std::string& folder,
                                               const GitRunner::Options& options) {
    const auto candidates =
        GitLists::paths(GitManager::runGit({"diff", "--name-only", "-z",
                                            "-G^(<+ Updated upstream|>+ Stashed changes)", "HEAD"},
                                           folder, options)
                            .standardOutput);
    if (candidates.empty()) return {};
    const auto sizes = markerSizes(candidates, folder, options);
    std::vector<std::string> files;
    for (const auto& path : candidates) {
        const auto size = sizes.find(path);
        const size_t markerSize = size == sizes.end() ? 7 : size->second;
        const std::string diff =
            GitManager::runGit({"diff", "-U0", "HEAD", "--", path}, folder, options).standardOutput;
        for (const auto line : split(diff, '\n')) {
            if (line.starts_with('+') && PullBackup::isBackupMarker(line.substr(1), markerSize)) {
                files.push_back(path);
                break;
            }
        }
    }
    return files;
}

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
    const auto run = GitManager::runGit(
        withCredentials({"push", "-u", "origin", branchOrCurrent(folder, branch, options)}), folder,
        options);
    const std::string output = run.combinedText();
    debugLog("[GitManager] Push result: " + output);
    if (run.succeeded()) {
        return {.result = GitOperationResult::success("Pushed successfully"),
                .lastOperationMessage = "Pushed to GitHub",
                .refreshesStatus = true};
    }
    if (run.started && GitErrorText::reportsAuthenticationFailure(output))
        return {.result = GitOperationResult::authRequired()};
    if (!run.started) return failed(failureSentence(folder, run, "Push failed"));
    // The server's own refusals (a hook, a protected branch) are not the team's commits.
    if (auto refusal = GitErrorText::serverRefusal(output)) return failed(std::move(*refusal));
    if (contains(output, "non-fast-forward") || contains(output, "rejected"))
        return failed(GitErrorText::pushRejected);
    return failed(failureSentence(folder, run, "Push failed"));
}

GitOperationOutcome pull(const std::string& folder, const std::string& givenBranch,
                         const GitRunner::Options& options, const StillWanted& stillWanted) {
    if (!stillWanted()) return failed("Pull failed");
    if (auto refusal = unfinishedWorkRefusal(folder, options, "pulled", "pull"))
        return failed(std::move(*refusal));
    const std::string branch = branchOrCurrent(folder, givenBranch, options);

    // The network part, with the user's work in place: an origin that is slow or silent
    // keeps nothing off disk.
    const auto fetch =
        GitManager::runGit(withCredentials({"fetch", "origin", branch}), folder, options);
    if (!fetch.succeeded()) {
        const std::string output = fetch.combinedText();
        debugLog("[GitManager] Pull result: " + output);
        if (fetch.started && GitErrorText::reportsAuthenticationFailure(output))
            return {.result = GitOperationResult::authRequired()};
        return failed(failureSentence(folder, fetch, "Pull failed"));
    }
    const std::string target = std::string(trimmed(
        GitManager::runGit({"rev-parse", "-q", "--verify", "FETCH_HEAD^{commit}"}, folder, options)
            .outputText()));
    if (target.empty()) return failed("Pull failed");
    const GitOperationOutcome done = {.result = GitOperationResult::success("Pulled successfully"),
                                      .lastOperationMessage = "Pulled from GitHub",
                                      .refreshesStatus = true};
    if (isAncestor(target, "HEAD", folder, options)) return done;
    if (!stillWanted()) return failed("Pull failed");
    if (const auto inTheWay = untrackedInTheWay(folder, target, options); !inTheWay.empty())
        return failed(GitErrorText::untrackedInTheWayRefusal(inTheWay));

    // The local step, with the work of tracked files kept aside meanwhile (git does not
    // rebase over it). Untracked files (installed packages included) stay where they are.
    auto taken = PullBackup::take(folder, options);
    if (const auto* run = std::get_if<GitRunner::Result>(&taken))
        return failed(
            GitErrorText::backupNotTaken(failureSentence(folder, *run, "Your work is as it was.")));
    const auto& backup = std::get<PullBackup::Taken>(taken);

    const auto step = localStep(folder, target, options);
    debugLog("[GitManager] Pull result: " + step.combinedText());
    std::vector<std::string> conflicted;
    if (rebaseInProgress(folder, options)) {
        // The files both sides change, as the stopped rebase left them, before it goes. Left
        // stopped, the rebase would sit on a detached HEAD that the next commit would go onto;
        // hooks stay out of cancelling it, so one that hangs can't stop it again.
        conflicted = unmergedFiles(folder, options);
        GitManager::runGit({"-c", "core.hooksPath=/dev/null", "rebase", "--abort"}, folder,
                           options);
    }
    GitOperationOutcome outcome =
        !rebaseInProgress(folder, options) && isAncestor(target, "HEAD", folder, options)
            ? done
            : stepFailure(folder, step, std::move(conflicted), backup);
    if (!backup.commit.empty()) putBackAfterPull(folder, backup, options, outcome);
    // The files were moved aside and back, and the team's changed: a list kept from before
    // is not theirs any more.
    outcome.clearsChangedFiles = true;
    return outcome;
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
    // Staged or not.
    std::set<std::string> localChanges;
    for (const auto& arguments :
         {std::vector<std::string>{"diff", "--name-only", "-z", "HEAD"},
          std::vector<std::string>{"diff", "--name-only", "-z", "--cached"}}) {
        for (auto& path :
             GitLists::paths(GitManager::runGit(arguments, folder, options).standardOutput))
            localChanges.insert(std::move(path));
    }
    // Files the team adds that the user has on disk untracked or ignored overlap too: the
    // pull will not overwrite them.
    for (auto& path : untrackedInTheWay(folder, ref, options)) localChanges.insert(std::move(path));
    preview.fileChanges =
        PullPreview::fileChangesFromNameStatus(nameStatus, localChanges, preview.conflictCount);
    return preview;
}

}  // namespace vantry::GitOperations
