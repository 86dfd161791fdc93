#pragma once

#include <string>

#include "git/git_operations.h"
#include "platform/git_runner.h"
#include "tracking/session_change.h"

namespace vantry {

// Throwing away the changes of one entry of the changed-files list, judged by what git
// says of its path at that moment:
// - a changed file is restored from HEAD, staged changes included;
// - a new file or folder (untracked, or only added to the index) goes to the desktop's
//   trash, from where it can be put back, and leaves the index;
// - a file renamed in the index (renamedFrom) leaves both paths as HEAD has them: the new
//   one goes to the trash, the old one comes back;
// - a submodule is refused: its changes are made inside it.
// A failure says why in a sentence; nothing is deleted for good on the way.
namespace DiscardOperation {

inline constexpr const char* couldNotDiscard = "Could not discard changes";

// Blocks (git, the trash): off the main thread. stillWanted is asked before anything runs.
GitOperationOutcome discard(const std::string& folder, const ChangedFile& file,
                            const GitRunner::Options& options,
                            const GitOperations::StillWanted& stillWanted);

}  // namespace DiscardOperation

}  // namespace vantry
