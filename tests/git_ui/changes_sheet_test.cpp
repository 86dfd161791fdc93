// The changes sheet over a real repository: its file list, its selection across discards
// and refreshes, and the unified diff view.
#include "git_ui/changes_sheet.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "git/git_manager.h"
#include "git_repo.h"
#include "git_ui/unified_diff_view.h"
#include "platform/debug_log.h"
#include "sheet_test_support.h"
#include "test_support.h"
#include "toolkit_test.h"
#include "tracking/git_diff_tracker.h"
#include "x_input.h"

using namespace vantry;
namespace fs = std::filesystem;

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

std::vector<std::string> pathsOf(const std::vector<ChangedFile>& files) {
    std::vector<std::string> paths;
    for (const auto& file : files) paths.push_back(file.path);
    return paths;
}

std::string numbered(int count, const std::string& word) {
    std::string text;
    for (int line = 1; line <= count; ++line) text += word + " " + std::to_string(line) + "\n";
    return text;
}

// The texts of the diff's lines, one a line.
std::string diffText(UnifiedDiffView& view) {
    std::string text;
    if (const auto* listing = view.shownDiff())
        for (std::size_t index = 0; index < listing->lineCount(); ++index)
            text += std::string(listing->text(index)) + "\n";
    return text;
}

// One line of the diff as a row draws it.
struct Drawn {
    DiffLineType type;
    std::string oldNumber, newNumber, prefix, text;
    bool operator==(const Drawn&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Drawn& line) {
    return os << static_cast<int>(line.type) << " [" << line.oldNumber << "|" << line.newNumber
              << "] " << line.prefix << " " << line.text;
}

Drawn drawn(const DiffLineRow& row) {
    return {row.type(), row.oldNumberText(), row.newNumberText(), row.prefixText(), row.lineText()};
}

Drawn drawn(const DiffListing& listing, std::size_t index) {
    DiffLineRow row;
    row.bind(listing, index);
    return drawn(row);
}

class ChangesSheetTest : public test::ToolkitTest {
  protected:
    void SetUp() override {
        test::gitInit(project());
        test::writeFile(project() / "README.md", "# demo\n");
        test::writeFile(project() / "src/a.tsx", "one\ntwo\nthree\n");
        test::writeFile(project() / "src/b.css", "body {}\n");
        test::writeFile(project() / "src/c.ts", "export const c = 1;\n");
        test::gitCommitAll(project(), "first");

        GitManager::Options options;
        options.clock = [this] { return now; };
        manager = std::make_shared<GitManager>(options);
        manager->setProjectPath(project().string());
        tracker = GitDiffTracker::create();
        tracker->recordBaseline(project().string());
        parent.set_default_size(400, 300);
        parent.present();
    }

    void TearDown() override {
        sheet.reset();
        parent.hide();
    }

    ChangesSheet::Sources sources() {
        return {[this] { return manager; }, [this] { return tracker; }};
    }

    // Presents a new sheet and waits for its first list.
    ChangesSheet& open() {
        sheet = std::make_unique<ChangesSheet>(&parent, sources());
        sheet->present();
        EXPECT_TRUE(loaded());
        return *sheet;
    }

    bool loaded() {
        return test::runMainLoopUntil(
            [&] { return !sheet->state().isLoading() && sheet->get_mapped(); }, kDeadline);
    }

    // Waits until the diff pane shows something for the selected path.
    UnifiedDiffView& diffShown() {
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] {
                return sheet->diffView() &&
                       sheet->diffView()->shown() != UnifiedDiffView::Shown::nothing;
            },
            kDeadline));
        return *sheet->diffView();
    }

    // A refresh that lists from git again: the manager's cache has grown old.
    void refresh() {
        now += std::chrono::seconds(6);
        test::press(sheet->refreshButton());
        EXPECT_TRUE(sheet->state().isLoading());
        EXPECT_FALSE(sheet->refreshButton().get_sensitive());
        EXPECT_TRUE(loaded());
    }

    // Asks to discard the file through its row and answers the alert.
    void discard(const std::string& path, const std::string& answer = "Discard") {
        std::optional<ChangedFile> file;
        for (const auto& listed : sheet->state().files())
            if (listed.path == path) file = listed;
        ASSERT_TRUE(file) << path;
        sheet->requestDiscard(*file);
        ASSERT_TRUE(sheet->alert().isOpen());
        // Answered once it is on screen, as a person would.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return sheet->alert().dialog()->get_mapped(); }));
        sheet->alert().choose(answer);
    }

    std::optional<std::string> selectedPath() {
        const auto& selected = sheet->state().selectedFile();
        return selected ? std::optional(selected->path) : std::nullopt;
    }

    // The paths of the rows drawn highlighted.
    std::vector<std::string> highlightedRows() {
        test::runMainLoopUntil([&] { return !sheet->fileList().boundRows().empty(); });
        std::vector<std::string> paths;
        for (const auto& [index, row] : sheet->fileList().boundRows())
            if (row->isSelected()) paths.push_back(row->file().path);
        return paths;
    }

    fs::path project() const { return temp / "project"; }
    // The desktop's trash of the test's own data folder.
    static fs::path trash() { return fs::path(g_get_user_data_dir()) / "Trash"; }

    test::TempDir temp;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    std::shared_ptr<GitManager> manager;
    std::shared_ptr<GitDiffTracker> tracker;
    Gtk::Window parent;
    std::unique_ptr<ChangesSheet> sheet;
};

TEST_F(ChangesSheetTest, SelectionFollowsDiscardsAndRefreshes) {
    test::writeFile(project() / "README.md", "# demo\nmore\n");
    test::writeFile(project() / "src/a.tsx", "one\nTWO\nthree\n");
    test::writeFile(project() / "src/b.css", "body { color: red; }\n");
    test::writeFile(project() / "src/c.ts", "");
    open();
    const std::vector<std::string> all = {"README.md", "src/a.tsx", "src/b.css", "src/c.ts"};
    ASSERT_EQ(pathsOf(sheet->state().files()), all);
    EXPECT_EQ(sheet->fileCountLabel().get_text(), "4 files");
    EXPECT_EQ(sheet->totalAddedLabel().get_text(), "+3");
    EXPECT_EQ(sheet->totalRemovedLabel().get_text(), "-3");

    // The first file is selected by the first load, and its diff shown.
    EXPECT_EQ(selectedPath(), "README.md");
    EXPECT_EQ(highlightedRows(), std::vector<std::string>{"README.md"});
    EXPECT_NE(diffText(diffShown()).find("more"), std::string::npos);

    // A manual selection survives a refresh that no longer lists its file.
    sheet->select(sheet->state().files()[2]);
    EXPECT_EQ(sheet->selectedPathLabel().get_text(), "src/b.css");
    test::git(project(), {"checkout", "--", "src/b.css"});
    refresh();
    EXPECT_EQ(pathsOf(sheet->state().files()),
              (std::vector<std::string>{"README.md", "src/a.tsx", "src/c.ts"}));
    EXPECT_EQ(selectedPath(), "src/b.css");
    EXPECT_TRUE(highlightedRows().empty());
    // b.css no longer differs from the last commit.
    EXPECT_EQ(diffShown().shown(), UnifiedDiffView::Shown::unavailable);

    // "Cancel" discards nothing; discarding another file keeps the selection.
    discard("README.md", "Cancel");
    EXPECT_FALSE(sheet->state().isLoading());
    discard("README.md");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return sheet->state().files().size() == 2 && !sheet->state().isLoading(); },
        kDeadline));
    EXPECT_EQ(test::readFile(project() / "README.md"), "# demo\n");
    EXPECT_EQ(selectedPath(), "src/b.css");

    // Discarding the selected row clears the selection; the reload selects the new first
    // file.
    sheet->select(sheet->state().files()[0]);
    ASSERT_EQ(selectedPath(), "src/a.tsx");
    discard("src/a.tsx");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return sheet->state().files().size() == 1 && !sheet->state().isLoading(); },
        kDeadline));
    EXPECT_EQ(selectedPath(), "src/c.ts");
    EXPECT_EQ(highlightedRows(), std::vector<std::string>{"src/c.ts"});

    // A selection made before a refresh is another row to the reloaded list (new ids): its
    // discard keeps the selection, so the pane shows that path's current diff, none.
    test::writeFile(project() / "new.txt", "untracked\n");
    refresh();
    ASSERT_EQ(pathsOf(sheet->state().files()), (std::vector<std::string>{"new.txt", "src/c.ts"}));
    ASSERT_EQ(selectedPath(), "src/c.ts");
    discard("src/c.ts");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return sheet->state().files().size() == 1 && !sheet->state().isLoading(); },
        kDeadline));
    EXPECT_EQ(selectedPath(), "src/c.ts");
    EXPECT_EQ(diffShown().shown(), UnifiedDiffView::Shown::unavailable);

    // A file the last commit lacks goes to the trash, and with it the last change: "In Sync".
    discard("new.txt");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return sheet->state().content() == ChangesSheetState::Content::inSync; }, kDeadline));
    EXPECT_FALSE(fs::exists(project() / "new.txt"));
    EXPECT_EQ(test::readFile(trash() / "files/new.txt"), "untracked\n");

    // When the trash cannot take a new file, the sheet's alert says so; the file and the list
    // stay as they were.
    test::writeFile(project() / "draft.txt", "draft\n");
    fs::remove_all(trash());
    test::writeFile(trash(), "a file where the trash's folder would be\n");
    refresh();
    discard("draft.txt");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            return sheet->alert().isOpen() && sheet->alert().dialog()->get_mapped() &&
                   sheet->alert().dialog()->property_text().get_value() ==
                       "Couldn't Discard Changes";
        },
        kDeadline));
    const std::string message = sheet->alert().dialog()->property_secondary_text().get_value();
    EXPECT_TRUE(message.starts_with("Could not move draft.txt to the trash (")) << message;
    EXPECT_TRUE(message.ends_with("), so it was kept.")) << message;
    test::shoot(*sheet->alert().dialog(), "changes_sheet_discard_failed_alert");
    sheet->alert().choose("OK");
    EXPECT_EQ(test::readFile(project() / "draft.txt"), "draft\n");
    EXPECT_FALSE(sheet->state().isLoading());
    EXPECT_EQ(pathsOf(sheet->state().files()), std::vector<std::string>{"draft.txt"});
    fs::remove(trash());
}

TEST_F(ChangesSheetTest, DiffOfAPathThatReadsLikeAPatternShowsThatFileAlone) {
    test::writeFile(project() / "app/[id]/page.tsx", "bracket page\n");
    test::writeFile(project() / "app/i/page.tsx", "plain page\n");
    test::gitCommitAll(project(), "pages");
    test::writeFile(project() / "app/[id]/page.tsx", "bracket page changed\n");
    test::writeFile(project() / "app/i/page.tsx", "plain page changed\n");
    open();
    ASSERT_EQ(pathsOf(sheet->state().files()),
              (std::vector<std::string>{"app/[id]/page.tsx", "app/i/page.tsx"}));

    const std::string shown = diffText(diffShown());
    EXPECT_NE(shown.find("bracket page changed"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("plain page"), std::string::npos) << shown;
    // One hunk: its header, the removed and the added line.
    EXPECT_EQ(test::linesOf(shown).size(), 3u) << shown;
}

TEST_F(ChangesSheetTest, TenThousandLineDiffMakesOnlyTheRowsInView) {
    test::writeFile(project() / "big.txt", numbered(10000, "old"));
    test::gitCommitAll(project(), "big");
    test::writeFile(project() / "big.txt", numbered(10000, "new"));
    open();
    ASSERT_EQ(selectedPath(), "big.txt");
    auto& view = diffShown();
    ASSERT_EQ(view.shown(), UnifiedDiffView::Shown::diff);
    const auto& listing = *view.shownDiff();
    ASSERT_EQ(listing.lineCount(), 20001u);
    EXPECT_EQ(listing.text(0), "@@ -1,10000 +1,10000 @@");
    // All of the old lines go, then all of the new ones come, each numbered on its side.
    EXPECT_EQ(drawn(listing, 1), (Drawn{DiffLineType::removed, "1", "", "-", "old 1"}));
    EXPECT_EQ(drawn(listing, 10001), (Drawn{DiffLineType::added, "", "1", "+", "new 1"}));
    EXPECT_EQ(drawn(listing, 20000), (Drawn{DiffLineType::added, "", "10000", "+", "new 10000"}));

    // Only the rows in view (and a margin) are made, each drawing its line.
    auto& rows = view.lines();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return rows.boundRows().contains(1); }, kDeadline));
    const int rowHeight = rows.boundRows().at(0)->get_height();
    const auto inViewBound =
        static_cast<std::size_t>((rows.get_height() + 2 * rows.list().overscan()) / rowHeight + 2);
    EXPECT_LE(rows.boundRows().size(), inViewBound);
    EXPECT_EQ(drawn(*rows.boundRows().at(0)),
              (Drawn{DiffLineType::hunkHeader, "", "", "@", "@@ -1,10000 +1,10000 @@"}));
    EXPECT_EQ(drawn(*rows.boundRows().at(1)), drawn(listing, 1));
    test::shoot(*sheet, "changes_sheet_large_diff");
    // The last line is there when the list is scrolled to its end.
    auto adjustment = rows.get_vadjustment();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            adjustment->set_value(adjustment->get_upper());
            return rows.boundRows().contains(20000);
        },
        kDeadline));
    EXPECT_EQ(drawn(*rows.boundRows().at(20000)), drawn(listing, 20000));
    EXPECT_LE(rows.boundRows().size(), inViewBound);
    // Rows left behind are reused, not kept: the list holds about a screenful of rows.
    int children = 0;
    for (auto* child = rows.list().get_first_child(); child; child = child->get_next_sibling())
        ++children;
    EXPECT_LE(static_cast<std::size_t>(children), inViewBound + 8);
}

TEST_F(ChangesSheetTest, DiffViewLoadsEachPathOnceAndShowsOnlyTheCurrentOne) {
    test::writeFile(project() / "big.txt", numbered(5000, "old"));
    test::gitCommitAll(project(), "big");
    test::writeFile(project() / "big.txt", numbered(5000, "new"));
    test::writeFile(project() / "README.md", "# demo\nnew line\n");
    test::writeFile(project() / "untracked.txt", "new\n");

    UnifiedDiffView view(tracker);
    std::vector<std::string> stored;
    view.setOnResult([&](const std::string& path) { stored.push_back(path); });
    // Switching before the first load has ended shows the second file only.
    view.setFilePath("big.txt");
    view.setFilePath("README.md");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return stored.size() == 2; }, kDeadline));
    EXPECT_EQ(view.filePath(), "README.md");
    EXPECT_EQ(view.shown(), UnifiedDiffView::Shown::diff);
    EXPECT_NE(diffText(view).find("new line"), std::string::npos);
    EXPECT_EQ(diffText(view).find("big"), std::string::npos);

    // A held result is shown again without running git.
    view.setFilePath("big.txt");
    EXPECT_EQ(view.shown(), UnifiedDiffView::Shown::diff);
    EXPECT_NE(diffText(view).find("new 5000"), std::string::npos);
    // A file git does not track yet shows whole, every line added.
    view.setFilePath("untracked.txt");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return stored.size() == 3; }, kDeadline));
    EXPECT_EQ(view.shown(), UnifiedDiffView::Shown::diff);
    ASSERT_EQ(view.shownDiff()->lineCount(), 2u) << diffText(view);
    EXPECT_EQ(drawn(*view.shownDiff(), 1), (Drawn{DiffLineType::added, "", "1", "+", "new"}));
    EXPECT_EQ(stored.back(), "untracked.txt");

    // Without a tracker there is no diff either.
    UnifiedDiffView untracked{std::weak_ptr<GitDiffTracker>()};
    bool answered = false;
    untracked.setOnResult([&](const std::string&) { answered = true; });
    untracked.setFilePath("README.md");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return answered; }, kDeadline));
    EXPECT_EQ(untracked.shown(), UnifiedDiffView::Shown::unavailable);
}

TEST_F(ChangesSheetTest, FileListRowShowsTheFileAndOffersDiscardOnHover) {
    struct Case {
        ChangedFile file;
        const char* name;
        const char* folder;
        const char* badge;
        const char* dotClass;
        std::optional<std::string> added, removed;
    };
    const Case cases[] = {
        {{.path = "src/app/page.tsx", .added = 3},
         "page.tsx",
         "src/app",
         "TS",
         "vantry-git-green",
         "+3",
         std::nullopt},
        {{.path = "README.md", .removed = 5},
         "README.md",
         "",
         "MD",
         "vantry-git-red",
         std::nullopt,
         "-5"},
        {{.path = "a/b.css", .added = 2, .removed = 2},
         "b.css",
         "a",
         "CSS",
         "vantry-git-orange",
         "+2",
         "-2"},
        {{.path = "Makefile"}, "Makefile", "", "", "vantry-git-orange", std::nullopt, std::nullopt},
        // Left with both versions by a pull: a conflict to settle, not lines to count.
        {{.path = "src/App.css", .added = 4, .showsBothVersions = true},
         "App.css",
         "src",
         "CSS",
         "vantry-git-red",
         std::nullopt,
         "Still shows both versions"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.path);
        FileListRow row;
        int selects = 0, discards = 0;
        row.bind(
            c.file, false, true, [&] { ++selects; }, [&] { ++discards; });
        EXPECT_EQ(row.nameLabel().get_text(), c.name);
        EXPECT_EQ(row.folderLabel().get_text(), c.folder);
        EXPECT_EQ(row.badgeLabel().get_text(), c.badge);
        EXPECT_TRUE(row.statusDot().has_css_class(c.dotClass));
        EXPECT_EQ(row.addedLabel().get_visible(), c.added.has_value());
        if (c.added) {
            EXPECT_EQ(row.addedLabel().get_text().raw(), *c.added);
        }
        EXPECT_EQ(row.removedLabel().get_visible(), c.removed.has_value());
        if (c.removed) {
            EXPECT_EQ(row.removedLabel().get_text().raw(), *c.removed);
        }

        EXPECT_FALSE(row.discardButton().get_visible());
        row.setHovering(true);
        EXPECT_TRUE(row.discardButton().get_visible());
        EXPECT_EQ(row.discardButton().get_tooltip_text(), "Discard changes");
        test::press(row.discardButton());
        row.click();
        row.setHovering(false);
        EXPECT_FALSE(row.discardButton().get_visible());
        EXPECT_EQ(discards, 1);
        EXPECT_EQ(selects, 1);
    }
}

TEST_F(ChangesSheetTest, EachStateOnScreen) {
    // No git manager: the loading view stays.
    sheet = std::make_unique<ChangesSheet>(
        &parent, ChangesSheet::Sources{[] { return std::shared_ptr<GitManager>(); },
                                       [] { return std::shared_ptr<GitDiffTracker>(); }});
    sheet->present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sheet->get_mapped(); }, kDeadline));
    EXPECT_EQ(sheet->state().content(), ChangesSheetState::Content::loading);
    test::shoot(*sheet, "changes_sheet_loading");
    sheet.reset();

    open();
    EXPECT_EQ(sheet->state().content(), ChangesSheetState::Content::inSync);
    test::shoot(*sheet, "changes_sheet_in_sync");
    sheet.reset();

    test::writeFile(project() / "src/a.tsx", "one\nTWO\nthree\nfour\n");
    test::writeFile(project() / "src/c.ts", "");
    test::writeFile(project() / "src/d.tsx", "export {};\n");
    now += std::chrono::seconds(6);
    open();
    ASSERT_EQ(diffShown().shown(), UnifiedDiffView::Shown::diff);
    test::shoot(*sheet, "changes_sheet_diff");

    // Hovering a row offers its discard; the alert names the file without its folder.
    for (const auto& [index, row] : sheet->fileList().boundRows())
        if (index == 1) row->setHovering(true);
    test::shoot(*sheet, "changes_sheet_row_hover");
    sheet->requestDiscard(sheet->state().files()[1]);
    ASSERT_TRUE(sheet->alert().isOpen());
    EXPECT_EQ(sheet->alert().dialog()->property_secondary_text().get_value(),
              "This will permanently discard all changes to c.ts. This cannot be undone.");
    test::shoot(*sheet->alert().dialog(), "changes_sheet_discard_alert");
    sheet->alert().choose("Cancel");

    // A file new to git shows whole, as added lines.
    sheet->select(sheet->state().files()[2]);
    ASSERT_EQ(diffShown().shown(), UnifiedDiffView::Shown::diff);
    ASSERT_EQ(sheet->diffView()->shownDiff()->lineCount(), 2u);
    EXPECT_EQ(drawn(*sheet->diffView()->shownDiff(), 1),
              (Drawn{DiffLineType::added, "", "1", "+", "export {};"}));
    test::shoot(*sheet, "changes_sheet_new_file_diff");

    // The close button closes the sheet.
    bool closed = false;
    sheet->setOnDismissed([&] { closed = true; });
    test::press(sheet->closeButton());
    EXPECT_TRUE(closed);
    EXPECT_FALSE(sheet->get_visible());
}

// Rows that are not plain files: a new folder is one row with its name and badge, and its
// diff names each new file; a submodule says it is one and offers no discard.
TEST_F(ChangesSheetTest, NewFolderAndSubmoduleRowsSayWhatTheyAre) {
    const auto lib = temp / "lib";
    test::gitInit(lib);
    test::writeFile(lib / "s.txt", "s\n");
    test::gitCommitAll(lib, "lib");
    test::git(project(),
              {"-c", "protocol.file.allow=always", "submodule", "add", "-q", lib.string(), "lib"});
    test::git(project(), {"commit", "-q", "-m", "add lib"});
    test::writeFile(project() / "lib/s.txt", "s changed\n");
    test::writeFile(project() / "src/components/Button.tsx", "button\n");
    test::writeFile(project() / "src/components/Card.tsx", "card\n");
    open();
    ASSERT_EQ(pathsOf(sheet->state().files()),
              (std::vector<std::string>{"lib", "src/components/"}));

    ASSERT_TRUE(test::runMainLoopUntil([&] { return sheet->fileList().boundRows().size() == 2; },
                                       kDeadline));
    FileListRow& submodule = *sheet->fileList().boundRows().at(0);
    FileListRow& folder = *sheet->fileList().boundRows().at(1);
    EXPECT_EQ(folder.nameLabel().get_text(), "components/");
    EXPECT_EQ(folder.folderLabel().get_text(), "src");
    EXPECT_EQ(folder.badgeLabel().get_text(), "DIR");
    EXPECT_EQ(submodule.nameLabel().get_text(), "lib");
    EXPECT_EQ(submodule.folderLabel().get_text(), "Submodule");
    EXPECT_EQ(submodule.badgeLabel().get_text(), "SUB");
    submodule.setHovering(true);
    EXPECT_FALSE(submodule.discardButton().get_visible());
    folder.setHovering(true);
    EXPECT_TRUE(folder.discardButton().get_visible());
    test::shoot(*sheet, "changes_sheet_folder_and_submodule_rows");
    // Asked anyway (by keyboard, say), the submodule's discard opens nothing.
    sheet->requestDiscard(submodule.file());
    EXPECT_FALSE(sheet->alert().isOpen());

    sheet->select(folder.file());
    ASSERT_EQ(diffShown().shown(), UnifiedDiffView::Shown::diff);
    const std::string shown = diffText(*sheet->diffView());
    EXPECT_NE(shown.find("@@ -0,0 +1 @@ src/components/Button.tsx"), std::string::npos) << shown;
    EXPECT_NE(shown.find("@@ -0,0 +1 @@ src/components/Card.tsx"), std::string::npos) << shown;

    // The folder's discard names the folder.
    sheet->requestDiscard(folder.file());
    ASSERT_TRUE(sheet->alert().isOpen());
    EXPECT_NE(sheet->alert().dialog()->property_secondary_text().get_value().find(
                  "the new folder components and"),
              std::string::npos);
    sheet->alert().choose("Cancel");
}

// The question says what the discard does: a changed file's changes are gone for good; a new
// file (untracked or only added) and a new folder go to the trash, the folder with the count
// of the files it holds at any depth; and Cancel leaves every one of them as it was.
TEST_F(ChangesSheetTest, TheDiscardQuestionSaysWhatHappensToTheEntry) {
    test::writeFile(project() / "src/a.tsx", "one\nTWO\nthree\n");
    test::writeFile(project() / "src/Logo.tsx", "logo\n");
    test::writeFile(project() / "notes.md", "notes\n");
    test::git(project(), {"add", "notes.md"});
    test::writeFile(project() / "assets/icons/a.svg", "<svg/>\n");
    test::writeFile(project() / "assets/icons/b.svg", "<svg/>\n");
    test::writeFile(project() / "assets/readme.txt", "assets\n");
    test::writeFile(project() / "docs/guide.md", "guide\n");
    open();

    const struct {
        const char* path;
        const char* question;
    } cases[] = {
        {"src/a.tsx", "This will permanently discard all changes to a.tsx. This cannot be undone."},
        {"src/Logo.tsx",
         "This will move the new file Logo.tsx to the trash, from where you can put it back."},
        {"notes.md",
         "This will move the new file notes.md to the trash, from where you can put it back."},
        {"assets/",
         "This will move the new folder assets and the 3 files in it to the trash, from where "
         "you can put them back."},
        {"docs/",
         "This will move the new folder docs and the 1 file in it to the trash, from where you "
         "can put them back."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<ChangedFile> file;
        for (const auto& listed : sheet->state().files())
            if (listed.path == c.path) file = listed;
        ASSERT_TRUE(file) << testing::PrintToString(pathsOf(sheet->state().files()));
        sheet->requestDiscard(*file);
        ASSERT_TRUE(sheet->alert().isOpen());
        EXPECT_EQ(sheet->alert().dialog()->property_text().get_value(), "Discard Changes?");
        EXPECT_EQ(sheet->alert().dialog()->property_secondary_text().get_value(), c.question);
        sheet->alert().choose("Cancel");
    }
    EXPECT_EQ(test::readFile(project() / "src/a.tsx"), "one\nTWO\nthree\n");
    EXPECT_TRUE(fs::exists(project() / "assets/icons/b.svg"));
    EXPECT_TRUE(fs::exists(project() / "notes.md"));
}

// A listing that fails says so instead of "In Sync"; with every change committed but not
// pushed, the empty state counts the commits waiting.
TEST_F(ChangesSheetTest, FailedListingAndUnpushedCommitsAreNotInSync) {
    test::writeFile(project() / "README.md", "# changed\n");
    test::writeFile(project() / ".git/index", "not an index");
    open();
    ASSERT_EQ(sheet->state().content(), ChangesSheetState::Content::failed);
    EXPECT_EQ(sheet->failureLabel().get_text(), ".git/index: index file smaller than expected");
    test::shoot(*sheet, "changes_sheet_listing_failed");
    sheet.reset();

    fs::remove(project() / ".git/index");
    test::git(project(), {"reset", "-q"});
    const auto origin = temp / "origin.git";
    test::gitInitBare(origin);
    test::git(project(), {"remote", "add", "origin", origin.string()});
    test::git(project(), {"push", "-q", "-u", "origin", "main"});
    test::gitCommitAll(project(), "second");
    test::writeFile(project() / "src/c.ts", "export const c = 2;\n");
    test::gitCommitAll(project(), "third");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            manager->refreshStatus();
            return manager->syncStatus().ahead == 2;
        },
        kDeadline));
    now += std::chrono::seconds(6);
    open();
    ASSERT_EQ(sheet->state().content(), ChangesSheetState::Content::inSync);
    EXPECT_EQ(sheet->emptyTitleLabel().get_text(), "All Changes Committed");
    EXPECT_EQ(sheet->emptyTextLabel().get_text(),
              "No changes since your last commit.\n2 commits wait to be pushed.");
    test::shoot(*sheet, "changes_sheet_commits_to_push");
}

// The sheet has no title bar: each view draws the title once and shows its own way to
// close, the list's header its close button and every other view one in the corner, and
// the pointer closes the sheet there.
TEST_F(ChangesSheetTest, EveryViewShowsItsOwnWayToClose) {
    using Content = ChangesSheetState::Content;
    const struct {
        const char* name;
        std::function<void()> prepare;
        Content content;
    } cases[] = {
        {"listing_failed", [&] { test::writeFile(project() / ".git/index", "not an index"); },
         Content::failed},
        {"in_sync",
         [&] {
             fs::remove(project() / ".git/index");
             test::git(project(), {"reset", "-q"});
         },
         Content::inSync},
        {"listed", [&] { test::writeFile(project() / "src/c.ts", "changed\n"); }, Content::split},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        now += std::chrono::seconds(6);
        open();
        ASSERT_EQ(sheet->state().content(), c.content);
        EXPECT_FALSE(sheet->get_decorated());
        const bool listed = c.content == Content::split;
        auto& close = listed ? sheet->closeButton() : sheet->cornerCloseButton();
        auto& other = listed ? sheet->cornerCloseButton() : sheet->closeButton();
        ASSERT_TRUE(close.get_visible()) << "no way to close this view";
        EXPECT_FALSE(other.get_mapped()) << "one close button at a time";
        test::shoot(*sheet, std::string("changes_sheet_close_") + c.name);

        bool dismissed = false;
        sheet->setOnDismissed([&] { dismissed = true; });
        test::XInput(close).click(close);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return dismissed && !sheet->get_visible(); }))
            << "the pointer did not close the sheet";
        sheet.reset();
    }
}

}  // namespace
