#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "git/git_operation_result.h"
#include "git/pull_preview.h"
#include "platform/git_runner.h"

namespace vantry {

// What one operation's git runs came to: the result for the caller, and what the git
// manager does with its fields before handing the result over.
struct GitOperationOutcome {
    GitOperationResult result;
    std::optional<std::string> lastOperationMessage{};  // set after a success
    bool clearsChangedFiles = false;
    bool refreshesStatus = false;
};

// The git work behind the git manager's operations. Each blocks the calling thread (never
// the main thread) and runs git in the folder through GitRunner. Success and failure follow
// git's exit status; the keyword tables of GitErrorText choose the sentence. stillWanted is
// asked before each step: once the manager is gone, later steps run no git (the steps that
// put back a backup stash still run).
namespace GitOperations {

using StillWanted = std::function<bool()>;

// The arguments with the options that let git ask Vantry's credential helper for GitHub,
// and no other helper, put first: for the commands that talk to origin.
std::vector<std::string> withCredentials(const std::vector<std::string>& arguments);

// "fetch origin" to bring origin's branches up to date, its output not looked at. It leaves
// FETCH_HEAD alone: a pull running at the same time rebases onto what its own fetch wrote
// there, and a second writer would make it "rebase onto multiple branches".
void fetchOrigin(const std::string& folder, const GitRunner::Options& options);

// "add -A", then "commit" with the message read from a file (a message has no size limit,
// an argument list has). A commit that finds nothing to commit succeeds with "Nothing to
// commit". Refused, with nothing staged or committed, while a rebase or merge is
// unfinished, files have unresolved conflicts, or files still hold both versions that
// putting back the user's work after a pull wrote.
GitOperationOutcome commit(const std::string& folder, const std::string& message,
                           const GitRunner::Options& options, const StillWanted& stillWanted);

// "push -u origin branch"; an empty branch means the one checked out when the push starts.
GitOperationOutcome push(const std::string& folder, const std::string& branch,
                         const GitRunner::Options& options, const StillWanted& stillWanted);

// Fetches the branch from origin with the user's work in place, then moves the branch onto
// what was fetched: a fast-forward, or a rebase of the user's own commits. Refused while a
// rebase or merge is unfinished or files have unresolved conflicts, and, changing nothing,
// when the team's commits add files the user has on disk untracked or ignored. Uncommitted
// work of tracked files is kept in a backup stash for the local step alone and put back
// afterwards, whatever the step came to, with the index as it was for every path the team
// did not touch; untracked files stay where they are. A rebase stopped by conflicts, a time
// limit or a failing hook is cancelled before anything is put back, so the tree is as before
// the pull; one that can't be cancelled keeps the backup in the stash, and the sentence says
// how it comes back. The result follows where the branch ended, not git's exit: a hook that
// outlives the limit after the fast-forward does not make a done pull a failure. Where the
// work put back meets the team's changes, each such file is reported with how it was left
// (both versions, the team's version with the user's in the backup, back after a deletion,
// deleted by the team), its index entry is HEAD's (nothing half-merged), and the stash
// keeps the backup. An empty branch means the one checked out when the pull starts.
GitOperationOutcome pull(const std::string& folder, const std::string& branch,
                         const GitRunner::Options& options, const StillWanted& stillWanted);

// The files that hold markers of a put-back backup that HEAD does not, of the size git
// writes in each (its conflict-marker-size attribute): both versions are still there,
// waiting for the user to keep the right parts.
std::vector<std::string> filesWithBothVersions(const std::string& folder,
                                               const GitRunner::Options& options);

// What a pull would bring (after a fetch): none when origin has no counterpart of the
// current branch, an empty preview when it has nothing HEAD lacks.
std::optional<PullPreview> buildPullPreview(const std::string& folder,
                                            const GitRunner::Options& options);

}  // namespace GitOperations

}  // namespace vantry
