/*
 * Checks how the state of a git branch turns into what is shown and done: the branch text, the
 * status colour, the sync button's symbol and help, the change badge and the spoken name of the
 * pill. The same ahead and behind counts then choose what a tap on sync does, and the result of a
 * push is mapped to the next step. The rules are tried in a fixed order, so many rows here hold
 * two conditions at once to show which one wins.
 */
#include "git_rules/git_status_rules.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::GitStatusRules;

namespace {

// A remote is assumed unless a case says otherwise, since most rules here look at the counts.
GitSyncStatus sync(int ahead, int behind, bool hasRemote = true) {
    return {.ahead = ahead, .behind = behind, .hasRemote = hasRemote};
}

}  // namespace

TEST(GitStatusRules, BranchTextFallsBackToMain) {
    EXPECT_EQ(branchText(""), "main");
    // A name of 300 letters comes back whole, so this rule does no shortening.
    const std::string longName(300, 'b');
    EXPECT_EQ(branchText("feature/" + longName), "feature/" + longName);
}

TEST(GitStatusRules, StatusColourTakesTheFirstRuleThatHolds) {
    struct Case {
        const char* what;
        bool conflicts;
        GitSyncStatus sync;
        bool uncommitted;
        SystemColor color;
    };
    // The rows fix the order. Conflicts give red whatever else holds. Then uncommitted, ahead or
    // behind gives orange, even without a remote. With nothing pending, a missing remote gives
    // gray and a present one green, so gray has to be decided before green.
    const Case cases[] = {
        {"conflicts win over everything", true, sync(0, 0), false, SystemColor::red},
        {"conflicts with work pending", true, sync(2, 3), true, SystemColor::red},
        {"conflicts without a remote", true, sync(0, 0, false), false, SystemColor::red},
        {"in step with origin", false, sync(0, 0), false, SystemColor::green},
        {"uncommitted work", false, sync(0, 0), true, SystemColor::orange},
        {"ahead", false, sync(1, 0), false, SystemColor::orange},
        {"behind", false, sync(0, 1), false, SystemColor::orange},
        {"no remote, nothing pending", false, sync(0, 0, false), false, SystemColor::gray},
        {"no remote, uncommitted work", false, sync(0, 0, false), true, SystemColor::orange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(statusColor(c.conflicts, c.sync, c.uncommitted), c.color);
    }
}

TEST(GitStatusRules, SyncButtonAsksBehindFirst) {
    struct Case {
        GitSyncStatus sync;
        const char* symbol;
        const char* help;
    };
    // With 4 ahead and 2 behind the button offers the pull, so incoming commits are handled before
    // a push is offered.
    const Case cases[] = {
        {sync(0, 0), "arrow.triangle.2.circlepath", "Sync with GitHub"},
        {sync(3, 0), "arrow.up", "Push changes"},
        {sync(0, 2), "arrow.down", "Pull changes"},
        {sync(4, 2), "arrow.down", "Pull changes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(syncSymbol(c.sync), c.symbol);
        EXPECT_EQ(syncHelpText(c.sync), c.help);
    }
}

TEST(GitStatusRules, BadgeShowsFromOneOn) {
    // No value, not "0", tells the caller that there is no badge.
    EXPECT_EQ(changeBadgeText(0), std::nullopt);
    EXPECT_EQ(changeBadgeText(1), "1");
    EXPECT_EQ(changeBadgeText(27), "27");
}

// The pill's name says what its dot shows, in words, with the branch and the count.
TEST(GitStatusRules, ThePillsNameSaysWhatItsDotShows) {
    // The colour is turned into words, as in orange to "changes". The count is left out at zero
    // and takes the singular at one, and an empty branch reads as main, as in branchText.
    const struct {
        std::string branch;
        SystemColor dot;
        int changeCount;
        const char* name;
    } cases[] = {
        {"main", SystemColor::green, 0, "View all changes, branch main, in sync"},
        {"feature/x", SystemColor::orange, 3,
         "View all changes, branch feature/x, changes, 3 changed files"},
        {"", SystemColor::red, 1, "View all changes, branch main, conflicts, 1 changed file"},
        {"dev", SystemColor::gray, 0, "View all changes, branch dev, no remote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pillName(c.branch, c.dot, c.changeCount), c.name);
    }
}

TEST(GitStatusRules, SyncTapOpensThePreviewWheneverBehindAndPushesOnlyWhenSignedIn) {
    struct Case {
        GitSyncStatus sync;
        bool signedIn;
        SyncTap action;
    };
    // Behind is asked first and needs no sign-in, as the first row shows. After that a missing
    // sign-in leads to the connect sheet even with nothing to push. Signed in, 2 ahead pushes and
    // 0 ahead just counts the changes again.
    const Case cases[] = {
        {sync(0, 1), false, SyncTap::openPullPreview},
        {sync(2, 1), true, SyncTap::openPullPreview},
        {sync(2, 0), false, SyncTap::openConnectSheet},
        {sync(0, 0), false, SyncTap::openConnectSheet},
        {sync(2, 0), true, SyncTap::push},
        {sync(0, 0), true, SyncTap::refreshChangeCount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sync.ahead << " ahead, " << c.sync.behind
                                        << " behind, signed in " << c.signedIn);
        EXPECT_EQ(syncTapAction(c.sync, c.signedIn), c.action);
    }
}

TEST(GitStatusRules, PushResultsBecomeARecountAnAlertOrTheConnectSheet) {
    using Kind = SyncResultEffect::Kind;
    struct Case {
        GitOperationResult result;
        Kind kind;
        const char* message;
    };
    // A message is expected just for showError; the other kinds leave it empty. Conflicting paths
    // are joined by commas on one line, and four of them are replaced by their number.
    const Case cases[] = {
        {GitOperationResult::success("Pushed successfully"), Kind::refreshChangeCount, ""},
        {GitOperationResult::error("No project configured"), Kind::showError,
         "No project configured"},
        {GitOperationResult::conflict({"a.tsx", "b.css"}), Kind::showError,
         "Merge conflicts in: a.tsx, b.css"},
        {GitOperationResult::conflict({"a.tsx"}), Kind::showError, "Merge conflicts in: a.tsx"},
        // Many are counted; the alert lists them below the sentence.
        {GitOperationResult::conflict({"a", "b", "c", "d"}), Kind::showError,
         "Merge conflicts in: 4 files"},
        {GitOperationResult::authRequired(), Kind::openConnectSheet, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto effect = syncResultEffect(c.result);
        EXPECT_EQ(effect.kind, c.kind);
        EXPECT_EQ(effect.errorMessage, c.message);
    }
}
