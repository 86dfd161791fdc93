/*
 * Checks the file-mention popover and the rules that give its rows an icon, a colour and a folder
 * line. The row rules are static functions checked against fixed values, with no popover built.
 * The popover tests use a fixture that plays the host: it owns the highlight index and the list of
 * picks, and the popover reads and changes them through three callbacks. A test sets the files,
 * shows the popover, then drives it by notification, hover or click and checks what reached the
 * host.
 */
#include "chat/mention_popover.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <string>
#include <vector>

#include "chat/file_row.h"
#include "platform/app_notifications.h"
#include "test_support.h"
#include "widgets/palette.h"

using namespace vantry;

namespace {

std::vector<ProjectFile> filesOf(std::initializer_list<const char*> paths) {
    std::vector<ProjectFile> files;
    for (const char* path : paths) files.push_back(ProjectFile::fromRelativePath(path));
    return files;
}

// A popover with its host's highlight and picks.
class MentionPopoverTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    // The callbacks reach selected and picked through this when they run. Both are declared after
    // the popover and so are initialised after it, which means no callback may run during its
    // construction.
    MentionPopover popover{
        [this] { return selected; },
        [this](int index) {
            // Store first, then notify: the popover gets the index back through the first
            // callback, so the reverse order would show it the old one.
            selected = index;
            popover.selectedIndexChanged();
        },
        [this](const ProjectFile& file) { picked.push_back(file.relativePath); }};
    int selected = 0;
    std::vector<std::string> picked;
};

}  // namespace

TEST(FileRowRules, IconFollowsTheStoredExtension) {
    struct Case {
        const char* extension;
        const char* icon;
        bool secondaryColour;
    };
    const Case cases[] = {
        {"ts", "t.square.fill", false},
        {"tsx", "t.square.fill", false},
        {"js", "j.square.fill", false},
        {"mjs", "j.square.fill", false},
        {"cjs", "j.square.fill", false},
        {"less", "number.square.fill", false},
        {"json", "curlybraces.square.fill", false},
        {"htm", "chevron.left.forwardslash.chevron.right", false},
        {"mdx", "doc.text.fill", true},
        {"swift", "swift", false},
        {"py", "p.square.fill", true},
        {"vue", "v.square.fill", false},
        {"svelte", "s.square.fill", false},
        {"yaml", "doc.fill", true},
        {"rb", "doc.fill", true},
        {"TS", "doc.fill", true},  // compared exactly
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(FileRow::iconName(c.extension), c.icon);
        // A false entry proves only that the colour differs from the secondary one; the exact
        // value is pinned for "ts" alone, below.
        EXPECT_EQ(FileRow::iconColor(c.extension) == Palette::textSecondary(), c.secondaryColour);
    }
    EXPECT_EQ(FileRow::iconColor("ts"), Gdk::RGBA(0.2, 0.5, 0.9, 1.0));
}

TEST(FileRowRules, FolderLineIsThePathWithoutItsLastPart) {
    // A file at the top level gives no value at all, which differs from an empty string.
    EXPECT_EQ(FileRow::directoryPath("App.tsx"), std::nullopt);
    EXPECT_EQ(FileRow::directoryPath("src/components/Button.tsx"), "src/components");
    EXPECT_EQ(FileRow::directoryPath("src/index.ts"), "src");
}

TEST_F(MentionPopoverTest, EmptyListShowsTheEmptyStateAndReturnPicksNothing) {
    popover.setFiles({});
    popover.setPresent(true);
    EXPECT_TRUE(popover.showsEmptyState());
    // The check follows without running the main loop, so the notification must be handled before
    // this call returns.
    postAppNotification(AppNotification::mentionSelectCurrent);
    EXPECT_TRUE(picked.empty());
    EXPECT_EQ(selected, 0);
}

// Return or Tab reach the popover as "mentionSelectCurrent" only while it is shown, and
// pick the highlighted row.
TEST_F(MentionPopoverTest, SelectCurrentPicksTheHighlightedRowWhileShown) {
    popover.setFiles(filesOf({"src/App.tsx", "src/components/Button.tsx", "README.md"}));
    postAppNotification(AppNotification::mentionSelectCurrent);
    EXPECT_TRUE(picked.empty());  // not shown yet

    popover.setPresent(true);
    EXPECT_FALSE(popover.showsEmptyState());
    selected = 1;
    // The test wrote the index directly, bypassing the host callback, so it must announce the
    // change itself.
    popover.selectedIndexChanged();
    EXPECT_TRUE(popover.rows()[1]->isSelected());
    EXPECT_FALSE(popover.rows()[0]->isSelected());
    postAppNotification(AppNotification::mentionSelectCurrent);
    EXPECT_EQ(picked, std::vector<std::string>{"src/components/Button.tsx"});

    popover.setPresent(false);
    postAppNotification(AppNotification::mentionSelectCurrent);
    EXPECT_EQ(picked.size(), 1u);
}

TEST_F(MentionPopoverTest, PointerHighlightsAndClicksPickAndTheHighlightStaysInTheList) {
    popover.setFiles(filesOf({"a.ts", "b.ts", "c.ts"}));
    popover.setPresent(true);
    popover.hoverRow(2);
    EXPECT_EQ(selected, 2);
    EXPECT_TRUE(popover.rows()[2]->isSelected());

    // The list shrinks under the highlight without an edit: it moves to the new last row.
    popover.setFiles(filesOf({"a.ts"}));
    // Index 2 no longer exists in a one-row list; the popover writes 0 back through the host's
    // callback.
    EXPECT_EQ(selected, 0);
    popover.setFiles(filesOf({"a.ts", "b.ts"}));
    popover.hoverRow(1);
    popover.setFiles({});
    // An empty list has no last row, so highlight 1 falls back to 0, not to -1.
    EXPECT_EQ(selected, 0);

    popover.setFiles(filesOf({"x/one.ts", "two.ts"}));
    popover.clickRow(1);
    // The highlight was at 0, so the pick follows the clicked row without a hover first.
    EXPECT_EQ(picked, std::vector<std::string>{"two.ts"});
}
