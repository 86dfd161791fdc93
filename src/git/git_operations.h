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

// Whether a pull first keeps the user's uncommitted work in a backup stash, which the same
// operation puts back once the pull is over.
enum class PullBackup { none, stashFirst };

// The git work behind the git manager's operations. Each blocks the calling thread (never
// the main thread) and runs git in the folder through GitRunner. Success and failure follow
// git's exit status; the keyword tables of GitErrorText choose the sentence. stillWanted is
// asked before each step: once the manager is gone, later steps run no git (the step that
// puts back a backup stash still runs).
namespace GitOperations {

using StillWanted = std::function<bool()>;

// The arguments with the options that let git ask Vantry's credential helper for GitHub,
// and no other helper, put first: for the commands that talk to origin.
std::vector<std::string> withCredentials(const std::vector<std::string>& arguments);

// "fetch origin" to bring origin's branches up to date, its output not looked at. It leaves
// FETCH_HEAD alone: a pull running at the same time rebases onto what its own fetch wrote
// there, and a second writer would make it "rebase onto multiple branches".
void fetchOrigin(const std::string& folder, const GitRunner::Options& options);

// "add -A", then "commit -m message". A commit that finds nothing to commit succeeds with
// "Nothing to commit".
GitOperationOutcome commit(const std::string& folder, const std::string& message,
                           const GitRunner::Options& options, const StillWanted& stillWanted);

// "push -u origin branch".
GitOperationOutcome push(const std::string& folder, const std::string& branch,
                         const GitRunner::Options& options, const StillWanted& stillWanted);

// "fetch origin", then "pull --rebase origin branch". A rebase stopped by conflicts is
// aborted, so the tree is as before the pull, and the conflicting files are reported. With
// a backup, the stash made first is put back afterwards ("stash pop"), whatever the pull
// came to; when that conflicts, the files keep git's markers, the stash stays, and the
// result says so.
GitOperationOutcome pull(const std::string& folder, const std::string& branch, PullBackup backup,
                         const GitRunner::Options& options, const StillWanted& stillWanted);

// Keeps the uncommitted work in a stash named "Vantry backup before pull " and the UTC
// time; true when a stash was made.
bool stashBeforePull(const std::string& folder, const GitRunner::Options& options);

// What a pull would bring (after a fetch): none when origin has no counterpart of the
// current branch, an empty preview when it has nothing HEAD lacks.
std::optional<PullPreview> buildPullPreview(const std::string& folder,
                                            const GitRunner::Options& options);

}  // namespace GitOperations

}  // namespace vantry
