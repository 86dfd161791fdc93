/*
 * Drives one ChangesSheetState through loads, selections and discards of changed files and checks
 * what it reports after each step. A load is a pair of calls: beginLoad turns the content back to
 * loading, then applyLoaded or applyFailed ends it with a list or a message. The selection is kept
 * apart from the list, so it outlives a reload, and a listing with files fills it with the first
 * one when it is empty. Rows are matched in two ways: the highlight compares paths, while a
 * finished discard compares ids.
 */
#include "git_rules/changes_sheet_state.h"

#include <gtest/gtest.h>

using namespace vantry;
using Content = ChangesSheetState::Content;

namespace {

// No id is given here, so a file built again for the same path does not count as the same row.
ChangedFile file(std::string path, int added = 1, int removed = 0) {
    return ChangedFile{.path = std::move(path), .added = added, .removed = removed};
}

// A load as git answers it: the same paths with new ids each time.
std::vector<ChangedFile> load(const std::vector<std::string>& paths) {
    std::vector<ChangedFile> files;
    for (const auto& path : paths) files.push_back(file(path));
    return files;
}

}  // namespace

TEST(ChangesSheetState, ShowsLoadingThenInSyncOrTheSplitView) {
    ChangesSheetState state;
    EXPECT_EQ(state.content(), Content::loading);
    EXPECT_FALSE(state.selectedFile());

    // It takes an answer without files to make the sheet in sync; until one arrives the content is
    // loading.
    state.applyLoaded({});
    EXPECT_EQ(state.content(), Content::inSync);
    EXPECT_FALSE(state.selectedFile());

    state.beginLoad();
    EXPECT_EQ(state.content(), Content::loading);
    state.applyLoaded(load({"a.tsx", "b.css"}));
    EXPECT_EQ(state.content(), Content::split);
    ASSERT_TRUE(state.selectedFile());
    EXPECT_EQ(state.selectedFile()->path, "a.tsx") << "the first file is selected";
}

TEST(ChangesSheetState, AManualSelectionSurvivesARefreshThatNoLongerListsIt) {
    ChangesSheetState state;
    state.applyLoaded(load({"a.tsx", "b.css"}));
    state.select(state.files()[1]);
    state.beginLoad();
    state.applyLoaded(load({"a.tsx"}));
    ASSERT_TRUE(state.selectedFile());
    EXPECT_EQ(state.selectedFile()->path, "b.css");
    // The remaining a.tsx must not take over the highlight, because the first file is chosen only
    // when nothing is selected.
    EXPECT_FALSE(state.isSelected(state.files()[0]));
}

TEST(ChangesSheetState, DiscardClearsTheSelectionOnlyForTheSameRow) {
    struct Case {
        const char* what;
        bool reloadBetween;  // a refresh made new ids after the selection
        size_t discarded;
        bool selectionCleared;
    };
    const Case cases[] = {
        {"the selected row", false, 0, true},
        {"another row", false, 1, false},
        {"the selected path after a refresh", true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChangesSheetState state;
        state.applyLoaded(load({"a.tsx", "b.css"}));
        if (c.reloadBetween) {
            state.beginLoad();
            state.applyLoaded(load({"a.tsx", "b.css"}));
        }
        // A copy, because applyLoaded replaces the list below while target.id is still compared
        // afterwards.
        const ChangedFile target = state.files()[c.discarded];
        state.requestDiscard(target);
        EXPECT_EQ(state.fileToDiscard()->id, target.id);
        EXPECT_TRUE(state.isSelected(state.files()[0])) << "the highlight compares paths";

        state.discardSucceeded(target);
        // In the refresh case the selection still holds the id of the first load and the target
        // has one of the second, so a.tsx stays selected although its path was discarded.
        EXPECT_EQ(!state.selectedFile().has_value(), c.selectionCleared);
        state.beginLoad();
        // This listing leaves out a.tsx, which tells the outcomes apart: a cleared selection falls
        // to the first row, b.css, and a kept one is still a.tsx.
        state.applyLoaded(load({"b.css", "c.json"}));
        ASSERT_TRUE(state.selectedFile());
        EXPECT_EQ(state.selectedFile()->path, c.selectionCleared ? "b.css" : "a.tsx");
        EXPECT_EQ(state.fileToDiscard()->id, target.id) << "kept until the next request";
    }
}

TEST(ChangesSheetState, HeaderTotalsLastRowAndAlertText) {
    ChangesSheetState state;
    state.applyLoaded({file("src/a.tsx", 3, 0), file("b.css", 0, 5), file("c.md", 2, 2)});
    // Added is 3 + 0 + 2 and removed is 0 + 5 + 2.
    EXPECT_EQ(state.totalAdded(), 5);
    EXPECT_EQ(state.totalRemoved(), 7);
    EXPECT_FALSE(state.isLastRow(state.files()[1]));
    EXPECT_TRUE(state.isLastRow(state.files()[2]));

    EXPECT_EQ(ChangesSheetState::fileCountText(1), "1 files");
    EXPECT_EQ(ChangesSheetState::fileCountText(3), "3 files");
    // The alert names the file without its folders.
    EXPECT_EQ(ChangesSheetState::discardAlertMessage(file("src/components/Button.tsx")),
              "This will permanently discard all changes to Button.tsx. This cannot be undone.");
}

TEST(ChangesSheetState, AFailedListingIsShownAsSuchNeverAsInSync) {
    ChangesSheetState state;
    state.applyLoaded(load({"a.tsx"}));
    state.beginLoad();
    state.applyFailed("This folder is not a git repository.");
    EXPECT_EQ(state.content(), Content::failed);
    EXPECT_EQ(state.failure(), "This folder is not a git repository.");
    // The rows of the earlier load go when a load fails, so old files do not stand beside the
    // error.
    EXPECT_TRUE(state.files().empty());
    ASSERT_TRUE(state.selectedFile()) << "the selection stays, as across any load";

    // The next answer replaces the failure.
    state.beginLoad();
    state.applyLoaded({});
    EXPECT_EQ(state.content(), Content::inSync);
    EXPECT_FALSE(state.failure());
}

TEST(ChangesSheetState, TheEmptyStateCountsTheCommitsThatWaitToBePushed) {
    struct Case {
        int commitsToPush;
        const char* title;
        const char* text;
    };
    // The count decides both texts, and from one on the verb follows it: 1 commit waits, 3 commits
    // wait.
    const Case cases[] = {
        {0, "In Sync", "No changes since last GitHub push.\nYou're all synced up!"},
        {1, "All Changes Committed",
         "No changes since your last commit.\n1 commit waits to be pushed."},
        {3, "All Changes Committed",
         "No changes since your last commit.\n3 commits wait to be pushed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commitsToPush);
        EXPECT_EQ(ChangesSheetState::emptyTitle(c.commitsToPush), c.title);
        EXPECT_EQ(ChangesSheetState::emptyText(c.commitsToPush), c.text);
    }
}
