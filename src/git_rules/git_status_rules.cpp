/*
 * Decides how the git status controls look and what a tap or a finished sync leads to. The
 * functions are pure: they read the sync counts, flags and results passed in and return a colour,
 * text or action for the caller to carry out. Symbol, help text and tap all put pulling before
 * pushing, so what is shown matches what a tap does once signed in.
 */
#include "git_rules/git_status_rules.h"

#include "git_rules/alert_files.h"
#include "git_rules/result_text.h"

namespace vantry::GitStatusRules {

std::string branchText(const std::string& currentBranch) {
    return currentBranch.empty() ? "main" : currentBranch;
}

SystemColor statusColor(bool hasConflicts, const GitSyncStatus& sync, bool hasUncommittedChanges) {
    if (hasConflicts) return SystemColor::red;
    if (sync.hasRemote && sync.ahead == 0 && sync.behind == 0 && !hasUncommittedChanges)
        return SystemColor::green;
    // With counts of zero or more, grey is left for a clean tree that has no remote and nothing to
    // push or pull.
    if (hasUncommittedChanges || sync.ahead > 0 || sync.behind >= 1) return SystemColor::orange;
    return SystemColor::gray;
}

std::string syncSymbol(const GitSyncStatus& sync) {
    // A branch 2 behind and 3 ahead shows the pull arrow.
    if (sync.behind > 0) return "arrow.down";
    if (sync.ahead > 0) return "arrow.up";
    return "arrow.triangle.2.circlepath";
}

std::string syncHelpText(const GitSyncStatus& sync) {
    if (sync.behind > 0) return "Pull changes";
    if (sync.ahead > 0) return "Push changes";
    return "Sync with GitHub";
}

std::optional<std::string> changeBadgeText(int changeCount) {
    if (changeCount < 1) return std::nullopt;
    return std::to_string(changeCount);
}

std::string pillName(const std::string& branch, SystemColor dot, int changeCount) {
    // Stays for orange, the one colour of statusColor not tested below.
    std::string state = "changes";
    if (dot == SystemColor::red) state = "conflicts";
    if (dot == SystemColor::green) state = "in sync";
    if (dot == SystemColor::gray) state = "no remote";
    std::string name = "View all changes, branch " + branchText(branch) + ", " + state;
    // An empty branch with an orange dot and 3 changes reads "View all changes, branch main,
    // changes, 3 changed files".
    if (changeCount >= 1)
        name += ", " + countedNoun(static_cast<std::size_t>(changeCount), "changed file");
    return name;
}

SyncTap syncTapAction(const GitSyncStatus& sync, bool isSignedIn) {
    // Comes before the sign-in test, so the pull preview opens even when signed out; pushing and
    // refreshing need a sign-in.
    if (sync.behind >= 1) return SyncTap::openPullPreview;
    if (!isSignedIn) return SyncTap::openConnectSheet;
    if (sync.ahead >= 1) return SyncTap::push;
    return SyncTap::refreshChangeCount;
}

SyncResultEffect syncResultEffect(const GitOperationResult& result) {
    using Kind = GitOperationResult::Kind;
    switch (result.kind()) {
        case Kind::success:
        // A pull with overlaps counts as done here and shows no error.
        case Kind::pulledWithOverlaps:
            return {SyncResultEffect::Kind::refreshChangeCount};
        case Kind::error:
            return {SyncResultEffect::Kind::showError, result.message()};
        case Kind::conflict:
            return {
                SyncResultEffect::Kind::showError,
                "Merge conflicts in: " + AlertFiles::named(result.files(), [](const auto& files) {
                    return joinedText(files, ", ");
                })};
        case Kind::authRequired:
            return {SyncResultEffect::Kind::openConnectSheet};
    }
    // Reached only by a kind the switch does not name, which is handled like a success.
    return {SyncResultEffect::Kind::refreshChangeCount};
}

}  // namespace vantry::GitStatusRules
