#include "git_rules/pull_preview_rules.h"

#include <algorithm>

#include "git_rules/result_text.h"

namespace vantry::PullPreviewRules {

namespace {

bool somethingIncoming(const PullPreview& preview) {
    return !preview.commits.empty() || !preview.fileChanges.empty();
}

}  // namespace

Content content(bool isLoading, const std::optional<PullPreview>& preview) {
    if (isLoading) return Content::loading;
    if (!preview) return Content::unavailable;
    if (!somethingIncoming(*preview)) return Content::upToDate;
    return Content::preview;
}

std::optional<std::string> subtitle(bool isLoading, const std::optional<PullPreview>& preview) {
    if (preview && somethingIncoming(*preview)) return updateCountText(preview->behindCount);
    if (isLoading) return "Checking for updates...";
    return std::nullopt;
}

std::string updateCountText(int behindCount) {
    return countedNoun(static_cast<std::size_t>(std::max(behindCount, 0)), "update") +
           " from the team";
}

std::string conflictBannerText(int conflictCount) {
    const std::size_t count = static_cast<std::size_t>(std::max(conflictCount, 0));
    return countedNoun(count, "file") + " you changed " + (count == 1 ? "was" : "were") +
           " also changed by the team";
}

bool conflictsExpected(const std::optional<PullPreview>& preview) {
    return preview && preview->conflictCount >= 1;
}

std::optional<std::string> failureMessage(const GitOperationResult& result) {
    return sheetFailureText(result, "Conflicts in: ", ", ");
}

}  // namespace vantry::PullPreviewRules
