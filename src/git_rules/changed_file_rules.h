#pragma once

#include <optional>
#include <string>

#include "git_rules/git_colors.h"
#include "tracking/session_change.h"

namespace vantry {

// What a changed file's row shows besides its badge.
namespace ChangedFileRules {

// Green for a file that only gained lines, red for one that only lost lines or still shows
// both versions, orange for both and for neither.
SystemColor statusDotColor(const ChangedFile& file);

// "+N" and "-N", each only from 1 on.
std::optional<std::string> addedText(int added);
std::optional<std::string> removedText(int removed);

// What the row shows where the counts go: "+N" and "-N"; for a file that still shows both
// versions, no added count and "Still shows both versions" in the removed count's red.
struct CountTexts {
    std::optional<std::string> added;
    std::optional<std::string> removed;
};
CountTexts countTexts(const ChangedFile& file);

// The badge: "DIR" on grey for a new folder, "SUB" on grey for a submodule, else the file
// type's (see fileTypeLabel).
std::string badgeLabel(const ChangedFile& file);
SrgbColor badgeColor(const ChangedFile& file);

// The line under the name: the folder the entry is in; a submodule's says that it is one
// ("Submodule", "Submodule in packages").
std::string detailText(const ChangedFile& file);

// Whether the row offers to discard its changes: not a submodule's, whose changes are made
// inside it.
bool offersDiscard(const ChangedFile& file);

}  // namespace ChangedFileRules

}  // namespace vantry
