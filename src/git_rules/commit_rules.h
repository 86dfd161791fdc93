#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "git/git_operation_result.h"
#include "tracking/session_change.h"

namespace vantry {

// What the commit sheet offers and shows.
namespace CommitRules {

// Up to three messages from the changed files' extensions: "Update styles" for css or
// scss, "Update components" for tsx or jsx, "Update " and the file name for a single file;
// without any of them (and not a single file) "Update UI", "Fix bug", "Add feature".
std::vector<std::string> commitSuggestions(const std::vector<ChangedFile>& files);

// "1 file changed", "0 files changed", "3 files changed".
std::string changedCountText(std::size_t count);

// The commit button works for any message that is not empty (a message of blanks included:
// git answers that one) while no commit is running.
bool canCommit(const std::string& message, bool isCommitting);

std::string commitButtonTitle(bool pushAfterCommit);
std::string commitButtonSymbol(bool pushAfterCommit);

// The alert message for a commit's result; none for a success, which closes the sheet.
std::optional<std::string> failureMessage(const GitOperationResult& result);

}  // namespace CommitRules

}  // namespace vantry
