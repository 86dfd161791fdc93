/*
 * Turns a pull preview, and later the pull's result, into the texts and choices the sheet shows,
 * without keeping any state. Before a pull, content, subtitle and conflictsExpected read the
 * optional preview, and the first two share one test for whether something is incoming. After a
 * pull, failureMessage and doneNotice complement each other: the first speaks for conflicts,
 * errors and a missing sign-in, the second for a pull done with overlaps, and a plain success gets
 * nothing from either.
 */
#include "git_rules/pull_preview_rules.h"

#include <algorithm>

#include "git/git_error_text.h"
#include "git_rules/alert_files.h"
#include "git_rules/result_text.h"

namespace vantry::PullPreviewRules {

namespace {

// Either commits or file changes are enough on their own; behindCount plays no part in the test.
bool somethingIncoming(const PullPreview& preview) {
    return !preview.commits.empty() || !preview.fileChanges.empty();
}

}  // namespace

Content content(bool isLoading, const std::optional<PullPreview>& preview) {
    // Loading is asked first, so a preview from an earlier check does not show while a new one is
    // built.
    if (isLoading) return Content::loading;
    if (!preview) return Content::unavailable;
    if (!somethingIncoming(*preview)) return Content::upToDate;
    return Content::preview;
}

std::optional<std::string> subtitle(bool isLoading, const std::optional<PullPreview>& preview) {
    // Unlike in content, the preview comes before the loading flag: with 3 updates known, the
    // subtitle stays "3 updates from the team" during a new check.
    if (preview && somethingIncoming(*preview)) return updateCountText(preview->behindCount);
    if (isLoading) return "Checking for updates...";
    return std::nullopt;
}

std::string updateCountText(int behindCount) {
    // A negative count is raised to 0 before the cast, which would otherwise wrap -1 to a huge
    // unsigned number.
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

// Kinds other than a conflict go to sheetFailureText, whose lead and separator can stay empty
// because it uses them just for conflicts. With an empty branch name the command names
// origin/HEAD.
std::optional<std::string> failureMessage(const GitOperationResult& result,
                                          const std::string& branch) {
    // A conflict is told below, in a sentence of its own.
    if (result.kind() != GitOperationResult::Kind::conflict)
        return sheetFailureText(result, "", "");
    const auto& files = result.files();
    // This is false for an empty list too, so the advice then says "each file" and "them".
    const bool one = files.size() == 1;
    const std::string overlap =
        files.empty() ? "change the same files"
                      : "both change " + AlertFiles::named(files, GitErrorText::listedFiles);
    return "Nothing was changed: your commits and the team's " + overlap +
           ", so Vantry can't combine them. To combine them yourself, run git rebase --autostash "
           "origin/" +
           (branch.empty() ? "HEAD" : branch) + " in " + GitErrorText::terminalPlace +
           ", keep the right parts of " + (one ? "the file" : "each file") + ", then git add " +
           (one ? "it" : "them") + " and run git rebase --continue.";
}

// Files that hold both versions are gathered into one sentence, while every other overlap gets a
// sentence of its own, in the order of the result.
std::optional<Notice> doneNotice(const GitOperationResult& result) {
    if (result.kind() != GitOperationResult::Kind::pulledWithOverlaps) return std::nullopt;
    using Kind = PulledOverlap::Kind;
    std::vector<std::string> bothVersions;
    std::vector<std::string> told;
    const std::string backup =
        result.backup().empty() ? "the backup" : "the backup \"" + result.backup() + "\"";
    for (const auto& overlap : result.overlaps()) {
        const std::string& path = overlap.path;
        switch (overlap.kind) {
            case Kind::bothVersions:
                bothVersions.push_back(path);
                break;
            case Kind::teamVersionKept:
                // The checkout command is added only when the backup's commit is known; otherwise
                // the sentence ends after the backup's name.
                told.push_back(
                    path + ": the team's version is in the project; yours is only in " + backup +
                    (result.backupCommit().empty()
                         ? "."
                         : ". To bring yours back, run git checkout " + result.backupCommit() +
                               " -- " + path + " in " + GitErrorText::terminalPlace + "."));
                break;
            case Kind::backAfterDeletion:
                told.push_back(path +
                               ": the team changed it after you deleted it; it is back with the "
                               "team's changes.");
                break;
            case Kind::deletedByTeam:
                told.push_back(path +
                               ": the team deleted it after you changed it; your version is "
                               "still in the project, as a new file.");
                break;
        }
    }
    const bool one = bothVersions.size() == 1;
    const std::string markers =
        " both versions, between <<<<<<< and >>>>>>> lines: keep the "
        "right parts and remove those lines before you commit.";
    // The backup's own name where the pull told it, so it can be found in the stash list.
    const std::string keptToo =
        result.backup().empty() ? std::string(" ") + backupPlace
                                : " A copy of your work is also kept in git's stash list, as \"" +
                                      result.backup() + "\".";
    const std::string namedFiles = AlertFiles::named(bothVersions, GitErrorText::listedFiles);
    if (told.empty())
        return Notice{"Updates Pulled",
                      "The team's updates are in and your work is back, but you and the team "
                      "changed the same lines in " +
                          namedFiles + ". " +
                          (one ? "That file now shows" : "Those files now show") + markers +
                          keptToo,
                      AlertFiles::listed(bothVersions)};
    std::string message =
        "The team's updates are in and your work is back, but you and the team changed the "
        "same files.";
    for (const auto& sentence : told) message += " " + sentence;
    // The verb follows the number of files with both versions, not the told sentences: one such
    // file beside three told ones still gets "shows".
    if (!bothVersions.empty()) message += " " + namedFiles + (one ? ": shows" : ": show") + markers;
    return Notice{"Updates Pulled", message + keptToo, AlertFiles::listed(bothVersions)};
}

}  // namespace vantry::PullPreviewRules
