#include "chat/changed_files_panel.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/palette.h"
#include "chat/changed_file_row.h"
#include "platform/git_runner.h"
#include "screenshot.h"
#include "test_support.h"
#include "tracking/git_diff_tracker.h"

using namespace vantry;

namespace {

// The texts of the labels below a widget that carry a CSS class, in drawing order.
void collectTexts(Gtk::Widget& widget, const char* cssClass, std::vector<std::string>& texts) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->has_css_class(cssClass))
        texts.push_back(label->get_text());
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        collectTexts(*child, cssClass, texts);
}

std::vector<std::string> textsOf(Gtk::Widget& widget, const char* cssClass) {
    std::vector<std::string> texts;
    collectTexts(widget, cssClass, texts);
    return texts;
}

ChangedFile changed(std::string path, int added, int removed) {
    ChangedFile file;
    file.path = std::move(path);
    file.added = added;
    file.removed = removed;
    return file;
}

bool sameColour(const Gdk::RGBA& a, const Gdk::RGBA& b) {
    return std::abs(a.get_red() - b.get_red()) < 1e-6 &&
           std::abs(a.get_green() - b.get_green()) < 1e-6 &&
           std::abs(a.get_blue() - b.get_blue()) < 1e-6;
}

// A real repository in a temporary folder; git's identity comes from the environment.
class Repo {
  public:
    Repo() {
        ::setenv("GIT_AUTHOR_NAME", "Vantry Test", 1);
        ::setenv("GIT_AUTHOR_EMAIL", "test@vantry.invalid", 1);
        ::setenv("GIT_COMMITTER_NAME", "Vantry Test", 1);
        ::setenv("GIT_COMMITTER_EMAIL", "test@vantry.invalid", 1);
        git({"-c", "init.defaultBranch=main", "init", "-q"});
    }
    std::string path() const { return dir_.path().string(); }
    void write(const std::string& file, const std::string& text) {
        test::writeFile(dir_ / file, text);
    }
    void git(const std::vector<std::string>& arguments) {
        const auto result = GitRunner::run(arguments, path());
        ASSERT_EQ(result.exitStatus, 0) << result.combinedText();
    }
    void commitAll() {
        git({"add", "-A"});
        git({"commit", "-q", "-m", "Initial"});
    }

  private:
    test::TempDir dir_;
};

std::string numberedLines(int from, int to, const std::string& prefix) {
    std::string text;
    for (int i = from; i <= to; ++i) text += prefix + std::to_string(i) + "\n";
    return text;
}

class ChangedFilesPanelTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }
};

}  // namespace

TEST(ChangedFileRowRules, BadgeFollowsTheLowerCasedExtension) {
    const Gdk::RGBA blue(0.2, 0.5, 0.9), yellow(0.9, 0.75, 0.2), purple(0.6, 0.4, 0.8),
        orange(0.85, 0.55, 0.15), red(0.9, 0.4, 0.3);
    const Gdk::RGBA& grey = Palette::textSecondary();
    struct Case {
        const char* path;
        const char* label;
        Gdk::RGBA colour;
    };
    const Case cases[] = {
        {"src/App.tsx", "TS", blue},      {"src/Button.TSX", "TS", blue},
        {"lib/util.ts", "TS", blue},      {"index.js", "JS", yellow},
        {"a/b.jsx", "JS", yellow},        {"styles.css", "CSS", purple},
        {"x.scss", "CSS", purple},        {"x.sass", "CSS", purple},
        {"package.json", "JSON", orange}, {"index.html", "HTML", red},
        {"page.htm", "HTM", grey},        {"theme.less", "LES", grey},
        {"README.md", "MD", grey},        {"tool.py", "PY", grey},
        {"App.swift", "SW", grey},        {"config.yaml", "YAM", grey},
        {"Makefile", "", grey},           {"src.d/notes", "", grey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ChangedFileRow::fileTypeLabel(c.path), c.label);
        EXPECT_TRUE(sameColour(ChangedFileRow::fileTypeColor(c.path), c.colour));
    }
}

TEST(ChangedFileRowRules, CountsExcerptLinesAndTitle) {
    EXPECT_EQ(ChangedFileRow::addedText(0), std::nullopt);
    EXPECT_EQ(ChangedFileRow::addedText(12), "+12");
    EXPECT_EQ(ChangedFileRow::removedText(0), std::nullopt);
    EXPECT_EQ(ChangedFileRow::removedText(3), "-3");

    const std::string sixty(60, 'x');
    EXPECT_EQ(ChangedFileRow::excerptLineText(sixty), sixty);
    EXPECT_EQ(ChangedFileRow::excerptLineText(sixty + "y"), sixty + "...");
    // Counted as a reader sees characters: 61 emoji lose the last whole one.
    std::string hearts;
    for (int i = 0; i < 61; ++i) hearts += "\xE2\x9D\xA4\xEF\xB8\x8F";  // U+2764 U+FE0F
    EXPECT_EQ(ChangedFileRow::excerptLineText(hearts), hearts.substr(0, 60 * 6) + "...");

    auto lines = [](std::size_t removed, std::size_t added) {
        AddedAndRemovedLines excerpt;
        excerpt.removed.assign(removed, "r");
        excerpt.added.assign(added, "a");
        return excerpt;
    };
    EXPECT_TRUE(ChangedFileRow::showsMoreChanges(lines(3, 10)));
    EXPECT_TRUE(ChangedFileRow::showsMoreChanges(lines(10, 0)));
    EXPECT_FALSE(ChangedFileRow::showsMoreChanges(lines(9, 9)));

    EXPECT_EQ(ChangedFilesPanel::titleText(1), "1 File Changed");
    EXPECT_EQ(ChangedFilesPanel::titleText(2), "2 Files Changed");
    EXPECT_EQ(ChangedFilesPanel::titleText(0), "0 Files Changed");
}

// Excerpts from a real repository: removed lines first, then added ones, at most ten of
// each, "... more changes" when a list reached ten, long lines cut; a removed line that
// starts with "--" is a change like any other.
TEST_F(ChangedFilesPanelTest, ExpandedRowsShowTheDiffExcerptsFromGit) {
    Repo repo;
    const std::string longLine(61, 'L');
    repo.write("app.js", "const a = 1;\n");
    repo.write("styles.css", "--accent: red;\n--muted: gray;\n");
    repo.commitAll();
    repo.write("app.js", "const a = 1;\n" + longLine + "\n" + numberedLines(2, 12, "added "));
    repo.write("styles.css", "--muted: gray;\n");

    auto tracker = GitDiffTracker::create();
    ASSERT_TRUE(tracker->recordBaseline(repo.path()));
    std::vector<bool> flips;
    ChangedFilesPanel panel({changed("app.js", 12, 0), changed("styles.css", 0, 1)}, tracker, true,
                            false, [&](bool expanded) { flips.push_back(expanded); });
    EXPECT_EQ(panel.titleLabel().get_text(), "2 Files Changed");
    EXPECT_EQ(textsOf(panel.headerButton(), "vantry-count-added"), std::vector<std::string>{"+12"});
    EXPECT_EQ(textsOf(panel.headerButton(), "vantry-count-removed"),
              std::vector<std::string>{"-1"});

    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel.diffCache().size() == 2; }));
    ASSERT_EQ(panel.rows().size(), 2u);
    auto& app = *panel.rows()[0];
    auto& styles = *panel.rows()[1];
    std::vector<std::string> expectedApp = {std::string(60, 'L') + "..."};
    for (int i = 2; i <= 10; ++i) expectedApp.push_back("added " + std::to_string(i));
    EXPECT_EQ(textsOf(app, "vantry-diff-text"), expectedApp);
    EXPECT_EQ(textsOf(app, "vantry-diff-more"), std::vector<std::string>{"... more changes"});
    EXPECT_EQ(textsOf(styles, "vantry-diff-text"), std::vector<std::string>{"--accent: red;"});
    EXPECT_EQ(textsOf(styles, "vantry-diff-marker"), std::vector<std::string>{"-"});
    EXPECT_TRUE(textsOf(styles, "vantry-diff-more").empty());
    // A row shows its own counts only where they are above 0.
    EXPECT_TRUE(textsOf(styles, "vantry-count-added").empty());
    EXPECT_EQ(textsOf(styles, "vantry-file-badge"), std::vector<std::string>{"CSS"});
    EXPECT_TRUE(app.showsExcerpt());
    {
        Gtk::Window window;
        Palette::installStyles(Gdk::Display::get_default());
        window.set_default_size(340, 420);
        window.set_child(panel);
        window.present();
        ASSERT_TRUE(
            test::runMainLoopUntil([&] { return panel.get_mapped() && panel.get_width() > 0; }));
        test::saveScreenshot(panel, test::artifactsFolder() / "changed_files_excerpts.png");
        window.unset_child();
    }

    // Collapsing hides every excerpt and keeps them; expanding shows them again at once.
    panel.toggleExpanded();
    EXPECT_FALSE(panel.rows()[0]->showsExcerpt());
    panel.toggleExpanded();
    EXPECT_TRUE(panel.rows()[0]->showsExcerpt());
    EXPECT_EQ(flips, (std::vector<bool>{false, true}));
}

// The excerpt follows a file that changes again: a new list from the session (published
// after every change on disk, when the tracker's cache has been cleared) asks again.
TEST_F(ChangedFilesPanelTest, ExcerptFollowsAFileThatChangesAgain) {
    Repo repo;
    repo.write("page.tsx", "export const title = 'Old';\n");
    repo.commitAll();
    repo.write("page.tsx", "export const title = 'First';\n");
    auto tracker = GitDiffTracker::create();
    ASSERT_TRUE(tracker->recordBaseline(repo.path()));

    ChangedFilesPanel panel({changed("page.tsx", 1, 1)}, tracker, true, false, {});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel.diffCache().size() == 1; }));
    EXPECT_EQ(
        textsOf(*panel.rows()[0], "vantry-diff-text"),
        (std::vector<std::string>{"export const title = 'Old';", "export const title = 'First';"}));

    repo.write("page.tsx", "export const title = 'Second';\n");
    tracker->clearCaches();  // what the app does on a change on disk
    panel.setFiles({changed("page.tsx", 1, 1)});
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return textsOf(*panel.rows()[0], "vantry-diff-text") ==
               std::vector<std::string>{"export const title = 'Old';",
                                        "export const title = 'Second';"};
    }));

    // Back to the committed text: git has nothing to say, and the old excerpt goes.
    repo.write("page.tsx", "export const title = 'Old';\n");
    tracker->clearCaches();
    panel.setFiles({changed("page.tsx", 0, 0)});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel.diffCache().empty(); }));
    EXPECT_FALSE(panel.rows()[0]->showsExcerpt());
    EXPECT_TRUE(textsOf(panel.headerButton(), "vantry-count-added").empty());
    EXPECT_TRUE(textsOf(panel.headerButton(), "vantry-count-removed").empty());
}

TEST_F(ChangedFilesPanelTest, WithoutATrackerNoExcerptIsEverShown) {
    ChangedFilesPanel panel({changed("a.ts", 2, 0)}, nullptr, true, true, {});
    test::runMainLoopFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(panel.diffCache().empty());
    EXPECT_FALSE(panel.rows()[0]->showsExcerpt());
    EXPECT_EQ(panel.titleLabel().get_text(), "1 File Changed");
}

namespace {

// The rows as the panel shows them, top to bottom.
void collectRows(Gtk::Widget& widget, std::vector<ChangedFileRow*>& rows) {
    if (auto* row = dynamic_cast<ChangedFileRow*>(&widget)) rows.push_back(row);
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        collectRows(*child, rows);
}

std::vector<ChangedFileRow*> shownRows(ChangedFilesPanel& panel) {
    std::vector<ChangedFileRow*> rows;
    collectRows(panel, rows);
    return rows;
}

// Every row but the last is followed by a divider that shows.
void expectDividersBetweenRows(const std::vector<ChangedFileRow*>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* next = rows[i]->get_next_sibling();
        const bool dividerShows =
            next && next->has_css_class("vantry-row-divider") && next->get_visible();
        EXPECT_EQ(dividerShows, i + 1 < rows.size()) << "after row " << i;
    }
}

AddedAndRemovedLines excerptOf(std::vector<std::string> removed, std::vector<std::string> added) {
    AddedAndRemovedLines lines;
    lines.removed = std::move(removed);
    lines.added = std::move(added);
    return lines;
}

}  // namespace

// An answer changes its own row and nothing else; a new list keeps the rows of files still
// listed (the same widgets, moved and with new counts), adds rows for new files, drops the
// rows of files gone, and keeps a divider between rows only.
TEST_F(ChangedFilesPanelTest, RowsAreUpdatedInPlace) {
    ChangedFilesPanel panel(
        {changed("src/a.ts", 1, 0), changed("src/b.css", 2, 1), changed("src/c.js", 0, 3)}, nullptr,
        true, false, {});
    const auto initial = shownRows(panel);
    ASSERT_EQ(initial, panel.rows());
    ASSERT_EQ(initial.size(), 3u);
    expectDividersBetweenRows(initial);
    std::vector<Gtk::Widget*> fileLines;
    for (auto* row : initial) fileLines.push_back(row->get_first_child());

    panel.cacheFileDiff("src/b.css", excerptOf({"color: red;"}, {"color: blue;"}));
    EXPECT_EQ(shownRows(panel), initial);
    for (std::size_t i = 0; i < initial.size(); ++i)
        EXPECT_EQ(initial[i]->get_first_child(), fileLines[i]) << "row " << i;
    EXPECT_TRUE(initial[1]->showsExcerpt());
    EXPECT_EQ(textsOf(*initial[1], "vantry-diff-text"),
              (std::vector<std::string>{"color: red;", "color: blue;"}));
    EXPECT_FALSE(initial[0]->showsExcerpt());
    EXPECT_FALSE(initial[2]->showsExcerpt());

    // A changed excerpt replaces the old one; an answer for a file not listed changes nothing.
    panel.cacheFileDiff("src/b.css", excerptOf({}, {"color: green;"}));
    panel.cacheFileDiff("src/gone.ts", excerptOf({}, {"x"}));
    EXPECT_EQ(textsOf(*initial[1], "vantry-diff-text"), std::vector<std::string>{"color: green;"});
    EXPECT_EQ(shownRows(panel), initial);

    // b's counts change, a new file joins between a and b, c is gone.
    panel.setFiles(
        {changed("src/a.ts", 1, 0), changed("src/a2.md", 4, 0), changed("src/b.css", 5, 0)});
    auto rows = shownRows(panel);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows, panel.rows());
    EXPECT_EQ(rows[0], initial[0]);
    EXPECT_EQ(rows[2], initial[1]);
    EXPECT_EQ(rows[0]->get_first_child(), fileLines[0]);
    EXPECT_EQ(textsOf(*rows[1], "vantry-changed-file-name"), std::vector<std::string>{"a2.md"});
    EXPECT_EQ(textsOf(*rows[2], "vantry-count-added"), std::vector<std::string>{"+5"});
    EXPECT_TRUE(textsOf(*rows[2], "vantry-count-removed").empty());
    EXPECT_EQ(textsOf(*rows[2], "vantry-diff-text"), std::vector<std::string>{"color: green;"});
    EXPECT_EQ(textsOf(panel.headerButton(), "vantry-count-added"), std::vector<std::string>{"+10"});
    EXPECT_EQ(panel.titleLabel().get_text(), "3 Files Changed");
    expectDividersBetweenRows(rows);

    // The order turns around: the same rows, moved, with the dividers following.
    panel.setFiles({changed("src/b.css", 5, 0), changed("src/a.ts", 1, 0)});
    const auto turned = shownRows(panel);
    EXPECT_EQ(turned, (std::vector<ChangedFileRow*>{initial[1], initial[0]}));
    EXPECT_EQ(turned, panel.rows());
    expectDividersBetweenRows(turned);

    // Git has nothing more to say about b: its excerpt goes, its row stays.
    panel.cacheFileDiff("src/b.css", std::nullopt);
    EXPECT_FALSE(turned[0]->showsExcerpt());
    EXPECT_TRUE(textsOf(*turned[0], "vantry-diff-text").empty());
    EXPECT_EQ(shownRows(panel), turned);

    // An answer that arrives while collapsed shows once the panel expands.
    panel.toggleExpanded();
    panel.cacheFileDiff("src/a.ts", excerptOf({}, {"export const a = 2;"}));
    EXPECT_FALSE(turned[1]->showsExcerpt());
    panel.toggleExpanded();
    EXPECT_TRUE(turned[1]->showsExcerpt());
    EXPECT_EQ(shownRows(panel), turned);
}
