#pragma once

#include <optional>
#include <string>

#include "git/git_operation_result.h"
#include "git/git_sync_status.h"
#include "git_rules/git_colors.h"

namespace vantry {

// What the toolbar's git control shows and does, from the git manager's published fields.
namespace GitStatusRules {

// The branch, or "main" before the first status refresh has named one.
std::string branchText(const std::string& currentBranch);

// The status dot: red with conflicts; green when in step with origin and nothing is
// pending; orange while anything is pending; gray without a remote and nothing pending.
SystemColor statusColor(bool hasConflicts, const GitSyncStatus& sync, bool hasUncommittedChanges);

// The sync button's symbol and tooltip; behind is asked first, so a branch both ahead and
// behind offers the pull.
std::string syncSymbol(const GitSyncStatus& sync);
std::string syncHelpText(const GitSyncStatus& sync);

// The pill's badge: the count, only from 1 on.
std::optional<std::string> changeBadgeText(int changeCount);

// The pill as a screen reader announces it: what it does, then what it shows, the dot's
// colour in words: "View all changes, branch main, in sync", "..., branch main, changes,
// 3 changed files", "..., conflicts", "..., no remote".
std::string pillName(const std::string& branch, SystemColor dot, int changeCount);

// What a tap on the sync button does.
enum class SyncTap {
    openPullPreview,     // origin has commits the branch lacks (no sign-in check here)
    openConnectSheet,    // signed out
    push,                // local commits origin lacks
    refreshChangeCount,  // nothing ahead or behind
};
SyncTap syncTapAction(const GitSyncStatus& sync, bool isSignedIn);

// What the control does with a push's result.
struct SyncResultEffect {
    enum class Kind { refreshChangeCount, showError, openConnectSheet };
    Kind kind;
    std::string errorMessage{};  // for showError
};
SyncResultEffect syncResultEffect(const GitOperationResult& result);

}  // namespace GitStatusRules

}  // namespace vantry
