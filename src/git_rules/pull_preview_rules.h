#pragma once

#include <optional>
#include <string>
#include <vector>

#include "git/git_operation_result.h"
#include "git/pull_preview.h"

namespace vantry {

// What the incoming-updates sheet shows, from its preview and its loading flag.
namespace PullPreviewRules {

enum class Content {
    loading,      // a preview is being built
    unavailable,  // no preview: no project, no remote branch, or the check failed
    upToDate,     // a preview with neither commits nor file changes
    preview,      // what a pull would bring
};
Content content(bool isLoading, const std::optional<PullPreview>& preview);

// The header's subtitle: the update count while something is incoming, "Checking for
// updates..." while loading, else none.
std::optional<std::string> subtitle(bool isLoading, const std::optional<PullPreview>& preview);

// "1 update from the team", "12 updates from the team".
std::string updateCountText(int behindCount);
// "1 file you changed was also changed by the team", "3 files you changed were also ...".
std::string conflictBannerText(int conflictCount);

// Incoming files the user has also changed: the banner shows and the pull button is orange.
bool conflictsExpected(const std::optional<PullPreview>& preview);

// The "Pull Failed" alert's message for a pull's result; none for a success or a pull done
// with overlaps, which close the sheet. A conflict says that nothing was changed, which
// files the user's commits and the team's both change, and how to combine them in the
// terminal with what the pull already fetched of origin's branch (no sign-in needed there).
std::optional<std::string> failureMessage(const GitOperationResult& result,
                                          const std::string& branch);

// Where the backup kept before a pull is: git's stash list, under its name.
inline constexpr const char* backupPlace =
    "A copy of your work is also kept in git's stash list, as \"Vantry backup before pull\" "
    "followed by the time of the pull.";

// The alert shown once the sheet has closed after a pull done with overlaps: it names the
// files that now show both versions (or counts them, listed is then the list below the
// sentence), says to keep the right parts before committing, and where the backup is.
struct Notice {
    std::string title;
    std::string message;
    std::vector<std::string> listed{};
};

std::optional<Notice> doneNotice(const GitOperationResult& result);

}  // namespace PullPreviewRules

}  // namespace vantry
