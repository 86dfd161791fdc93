#include "git_rules/pull_preview_rules.h"

#include <algorithm>

#include "git/git_error_text.h"
#include "git_rules/alert_files.h"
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

std::optional<std::string> failureMessage(const GitOperationResult& result,
                                          const std::string& branch) {
    // A conflict is told below, in a sentence of its own.
    if (result.kind() != GitOperationResult::Kind::conflict)
        return sheetFailureText(result, "", "");
    const auto& files = result.files();
    const bool one = files.size() == 1;
    const std::string overlap =
        files.empty() ? "change the same files"
                      : "both change " + AlertFiles::named(files, GitErrorText::listedFiles);
    return "Nothing was changed: your commits and the team's " + overlap +
           ", so Vantry can't combine them. To combine them yourself, run git rebase origin/" +
           (branch.empty() ? "HEAD" : branch) + " in " + GitErrorText::terminalPlace +
           ", keep the right parts of " + (one ? "the file" : "each file") + ", then git add " +
           (one ? "it" : "them") + " and run git rebase --continue.";
}

std::optional<Notice> doneNotice(const GitOperationResult& result) {
    if (result.kind() != GitOperationResult::Kind::pulledWithOverlaps) return std::nullopt;
    const auto& files = result.files();
    const bool one = files.size() == 1;
    return Notice{"Updates Pulled",
                  "The team's updates are in and your work is back, but you and the team "
                  "changed the same lines in " +
                      AlertFiles::named(files, GitErrorText::listedFiles) + ". " +
                      (one ? "That file now shows" : "Those files now show") +
                      " both versions, between <<<<<<< and >>>>>>> lines: keep the right parts "
                      "and remove those lines before you commit. " +
                      backupPlace,
                  AlertFiles::listed(files)};
}

}  // namespace vantry::PullPreviewRules
