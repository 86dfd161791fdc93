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

// "push -u origin branch".
GitOperationOutcome push(const std::string& folder, const std::string& branch,
                         const GitRunner::Options& options, const StillWanted& stillWanted);

// "fetch origin", then "pull --rebase origin branch". Refused while a rebase or merge is
// unfinished or files have unresolved conflicts. When tracked files have uncommitted
// changes (which keep git from rebasing), they are first kept in a backup stash and put
// back afterwards, whatever the pull came to; untracked files stay where they are. A rebase
// stopped by conflicts is aborted, so the tree is as before the pull, and the files both
// sides change are reported. When the work put back changes the same lines as the pull
// brought, each such file keeps both versions in the working tree, its index entry is left
// as HEAD has it (nothing half-merged), the stash keeps the backup, and the pull is
// reported done with those files.
GitOperationOutcome pull(const std::string& folder, const std::string& branch,
                         const GitRunner::Options& options, const StillWanted& stillWanted);

// The uncommitted work kept aside before a pull: git's answer, and the stash's commit when
// one was made (none when there was no local change to keep).
struct BackupStash {
    GitRunner::Result run;
    std::optional<std::string> commit;
};
// Keeps the uncommitted work in a stash named "Vantry backup before pull " and the UTC
// time: what pull does before it rebases.
BackupStash takeBackupStash(const std::string& folder, const GitRunner::Options& options);

// What a pull would bring (after a fetch): none when origin has no counterpart of the
// current branch, an empty preview when it has nothing HEAD lacks.
std::optional<PullPreview> buildPullPreview(const std::string& folder,
                                            const GitRunner::Options& options);

}  // namespace GitOperations

}  // namespace vantry
