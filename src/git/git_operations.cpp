#include "git/git_operations.h"

#include <ctime>
#include <set>
#include <string_view>

#include "git/git_credential_helper.h"
#include "git/git_error_text.h"
#include "git/git_manager.h"
#include "platform/debug_log.h"
#include "platform/git_lists.h"
#include "platform/text_split.h"

namespace vantry::GitOperations {

namespace {

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// The sentence for a run that failed: why git could not start or did not finish, else the
// keyword table's sentence for what it printed, else the operation's own failure text.
std::string failureSentence(const GitRunner::Result& run, const std::string& fallback) {
    if (run.cancelled) return fallback;
    if (!run.started) return run.launchError.empty() ? fallback : run.launchError;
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

std::string joined(const std::vector<std::string>& files) {
    std::string text;
    for (const auto& file : files) text += (text.empty() ? "" : ", ") + file;
    return text;
}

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
        // Left stopped, the rebase would sit on a detached HEAD with conflict markers that
        // the next commit would take in; the tree goes back to how it was before the pull.
        GitManager::runGit({"rebase", "--abort"}, folder, options);
        return {.result = GitOperationResult::conflict(GitErrorText::parseConflictFiles(output)),
                .refreshesStatus = true};
    }
    if (run.started && GitErrorText::mentionsAuthentication(output))
        return {.result = GitOperationResult::authRequired()};
    return failed(failureSentence(run, "Pull failed"));
}

// Puts the backup stash back; when it cannot go back cleanly the outcome says where the
// work is.
void restoreBackup(const std::string& folder, const GitRunner::Options& options,
                   GitOperationOutcome& outcome) {
    const auto pop = GitManager::runGit({"stash", "pop"}, folder, options);
    if (pop.succeeded()) return;
    const std::string output = pop.combinedText();
    debugLog("[GitManager] Backup restore result: " + output);
    const auto files = GitErrorText::parseConflictFiles(output);
    outcome.result = GitOperationResult::error(
        files.empty()
            ? "Your changes could not be put back after the pull. Your work is kept in the stash."
            : "Your changes to " + joined(files) +
                  " overlap with the team's: those files now show both versions. Your work "
                  "is also kept in the stash.");
    outcome.lastOperationMessage.reset();
    outcome.refreshesStatus = true;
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
    const auto stage = GitManager::runGit({"add", "-A"}, folder, options);
    debugLog("[GitManager] Stage result: " + stage.outputText());
    if (!stage.succeeded()) return failed(failureSentence(stage, "Commit failed"));
    if (!stillWanted()) return failed("Commit failed");

    const auto run = GitManager::runGit({"commit", "-m", message}, folder, options);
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
    return failed(failureSentence(run, "Commit failed"));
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
    if (run.started && GitErrorText::mentionsAuthentication(output))
        return {.result = GitOperationResult::authRequired()};
    if (run.started && (contains(output, "non-fast-forward") || contains(output, "rejected")))
        return failed(GitErrorText::pushRejected);
    return failed(failureSentence(run, "Push failed"));
}

GitOperationOutcome pull(const std::string& folder, const std::string& branch, PullBackup backup,
                         const GitRunner::Options& options, const StillWanted& stillWanted) {
    const bool stashed =
        backup == PullBackup::stashFirst && stillWanted() && stashBeforePull(folder, options);
    GitOperationOutcome outcome = pullOnce(folder, branch, options, stillWanted);
    if (stashed) restoreBackup(folder, options, outcome);
    return outcome;
}

bool stashBeforePull(const std::string& folder, const GitRunner::Options& options) {
    const auto run = GitManager::runGit(
        {"stash", "push", "-m", "Vantry backup before pull " + utcNow()}, folder, options);
    // git says "No local changes to save" (and exits 0) when there is nothing to keep.
    return run.succeeded() && !contains(run.combinedText(), "No local changes");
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
    const std::string nameStatus =
        GitManager::runGit({"diff", "--name-status", "-z", "HEAD.." + ref}, folder, options)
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
