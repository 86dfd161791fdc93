#pragma once

#include <optional>
#include <string>

#include "git_rules/git_colors.h"
#include "tracking/session_change.h"

namespace vantry {

// What a changed file's row shows besides its badge.
namespace ChangedFileRules {

// Green for a file that only gained lines, red for one that only lost lines, orange for
// both and for neither.
SystemColor statusDotColor(const ChangedFile& file);

// "+N" and "-N", each only from 1 on.
std::optional<std::string> addedText(int added);
std::optional<std::string> removedText(int removed);

}  // namespace ChangedFileRules

}  // namespace vantry
