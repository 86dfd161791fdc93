#include "chat/changed_files_panel.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chat/changed_file_row.h"
#include "chat/diff_excerpt_view.h"
#include "frames.h"
#include "platform/git_runner.h"
#include "screenshot.h"
#include "test_support.h"
#include "toolkit_test.h"
#include "tracking/git_diff_tracker.h"
#include "widgets/palette.h"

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

// What a row's excerpt shows: each line's text, each marker, and "... more changes" when
// it follows; empty without an excerpt.
std::vector<std::string> excerptTexts(const ChangedFileRow& row) {
    return row.excerptView() ? row.excerptView()->lineTexts() : std::vector<std::string>{};
}

std::vector<std::string> excerptMarkers(const ChangedFileRow& row) {
    return row.excerptView() ? row.excerptView()->markers() : std::vector<std::string>{};
}

bool showsMoreChanges(const ChangedFileRow& row) {
    return row.excerptView() && row.excerptView()->showsMoreChanges();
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

class ChangedFilesPanelTest : public test::ToolkitTest {
  protected:
    void TearDown() override { window.unset_child(); }

    // The panel in a window of the chat panel's width, laid out: its rows in view exist.
    void show(ChangedFilesPanel& panel, int height = 420) {
        Palette::installCanvasStyles(Gdk::Display::get_default());
        window.set_default_size(340, height);
        window.set_child(panel);
        window.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            return panel.get_mapped() && panel.get_width() > 0 &&
                   (panel.files().empty() || panel.rowAt(0));
        }));
        test::waitForFrames(panel, 2);
    }

    Gtk::Window window;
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
    show(panel);

    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel.diffCache().size() == 2; }));
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return panel.rowAt(0) && panel.rowAt(1) && panel.rowAt(0)->showsExcerpt() &&
               panel.rowAt(1)->showsExcerpt();
    }));
    auto& app = *panel.rowAt(0);
    auto& styles = *panel.rowAt(1);
    std::vector<std::string> expectedApp = {std::string(60, 'L') + "..."};
    for (int i = 2; i <= 10; ++i) expectedApp.push_back("added " + std::to_string(i));
    EXPECT_EQ(excerptTexts(app), expectedApp);
    EXPECT_EQ(excerptMarkers(app), std::vector<std::string>(10, "+"));
    EXPECT_TRUE(showsMoreChanges(app));
    EXPECT_EQ(excerptTexts(styles), std::vector<std::string>{"--accent: red;"});
    EXPECT_EQ(excerptMarkers(styles), std::vector<std::string>{"-"});
    EXPECT_FALSE(showsMoreChanges(styles));
    // A row shows its own counts only where they are above 0.
    EXPECT_TRUE(textsOf(styles, "vantry-count-added").empty());
    EXPECT_EQ(textsOf(styles, "vantry-file-badge"), std::vector<std::string>{"CSS"});
    // The excerpt takes its lines' room under the file line: ten lines and the "more" line.
    EXPECT_GT(app.excerptView()->get_height(), 10 * 12);
    test::saveScreenshot(panel, test::artifactsFolder() / "changed_files_excerpts.png");

    // Collapsing hides every excerpt and keeps them; expanding shows them again at once.
    panel.toggleExpanded();
    EXPECT_FALSE(panel.rowAt(0)->showsExcerpt());
    panel.toggleExpanded();
    EXPECT_TRUE(panel.rowAt(0)->showsExcerpt());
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
    show(panel);
    const auto shownTexts = [&] {
        return panel.rowAt(0) ? excerptTexts(*panel.rowAt(0)) : std::vector<std::string>{};
    };
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return shownTexts() == std::vector<std::string>{"export const title = 'Old';",
                                                        "export const title = 'First';"};
    }));

    repo.write("page.tsx", "export const title = 'Second';\n");
    tracker->clearCaches();  // what the app does on a change on disk
    panel.setFiles({changed("page.tsx", 1, 1)});
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return shownTexts() == std::vector<std::string>{"export const title = 'Old';",
                                                        "export const title = 'Second';"};
    }));

    // Back to the committed text: git has nothing to say, and the old excerpt goes.
    repo.write("page.tsx", "export const title = 'Old';\n");
    tracker->clearCaches();
    panel.setFiles({changed("page.tsx", 0, 0)});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel.diffCache().empty(); }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel.rowAt(0) != nullptr; }));
    EXPECT_FALSE(panel.rowAt(0)->showsExcerpt());
    EXPECT_TRUE(textsOf(panel.headerButton(), "vantry-count-added").empty());
    EXPECT_TRUE(textsOf(panel.headerButton(), "vantry-count-removed").empty());
}

TEST_F(ChangedFilesPanelTest, WithoutATrackerNoExcerptIsEverShown) {
    ChangedFilesPanel panel({changed("a.ts", 2, 0)}, nullptr, true, true, {});
    show(panel);
    EXPECT_TRUE(panel.diffCache().empty());
    ASSERT_NE(panel.rowAt(0), nullptr);
    EXPECT_FALSE(panel.rowAt(0)->showsExcerpt());
    EXPECT_EQ(panel.titleLabel().get_text(), "1 File Changed");
}

namespace {

// The rows in view, top to bottom, as the list has laid them out.
std::vector<ChangedFileRow*> laidOutRows(ChangedFilesPanel& panel) {
    auto rows = panel.boundRows();
    std::vector<std::pair<double, ChangedFileRow*>> placed;
    for (auto* row : rows) {
        double x = 0, y = 0;
        EXPECT_TRUE(row->translate_coordinates(panel, 0, 0, x, y));
        placed.emplace_back(y, row);
    }
    std::sort(placed.begin(), placed.end());
    rows.clear();
    for (const auto& [y, row] : placed) rows.push_back(row);
    return rows;
}

// The files the rows show, top to bottom.
std::vector<std::string> shownPaths(ChangedFilesPanel& panel) {
    std::vector<std::string> paths;
    for (auto* row : laidOutRows(panel)) paths.push_back(row->file().path);
    return paths;
}

// Every row but the last is followed by a divider that shows.
void expectDividersBetweenRows(ChangedFilesPanel& panel) {
    const auto rows = laidOutRows(panel);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->showsDivider(), i + 1 < rows.size()) << "after row " << i;
}

AddedAndRemovedLines excerptOf(std::vector<std::string> removed, std::vector<std::string> added) {
    AddedAndRemovedLines lines;
    lines.removed = std::move(removed);
    lines.added = std::move(added);
    return lines;
}

}  // namespace

// An answer changes its own row and nothing else; a new list shows its files in its order,
// with their counts and the excerpts kept for them, and keeps a divider between rows only.
TEST_F(ChangedFilesPanelTest, RowsFollowTheAnswersAndTheList) {
    ChangedFilesPanel panel(
        {changed("src/a.ts", 1, 0), changed("src/b.css", 2, 1), changed("src/c.js", 0, 3)}, nullptr,
        true, false, {});
    show(panel);
    EXPECT_EQ(shownPaths(panel), (std::vector<std::string>{"src/a.ts", "src/b.css", "src/c.js"}));
    expectDividersBetweenRows(panel);

    panel.cacheFileDiff("src/b.css", excerptOf({"color: red;"}, {"color: blue;"}));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel.rowAt(1)->showsExcerpt(); }));
    EXPECT_EQ(excerptTexts(*panel.rowAt(1)),
              (std::vector<std::string>{"color: red;", "color: blue;"}));
    EXPECT_FALSE(panel.rowAt(0)->showsExcerpt());
    EXPECT_FALSE(panel.rowAt(2)->showsExcerpt());
    // The row below made room for the excerpt.
    test::waitForFrames(panel, 2);
    double x = 0, below = 0;
    ASSERT_TRUE(panel.rowAt(2)->translate_coordinates(*panel.rowAt(1), 0, 0, x, below));
    EXPECT_GE(below + 0.5, panel.rowAt(1)->get_height());

    // A changed excerpt replaces the old one; an answer for a file not listed changes nothing.
    panel.cacheFileDiff("src/b.css", excerptOf({}, {"color: green;"}));
    panel.cacheFileDiff("src/gone.ts", excerptOf({}, {"x"}));
    test::waitForFrames(panel, 2);
    EXPECT_EQ(excerptTexts(*panel.rowAt(1)), std::vector<std::string>{"color: green;"});
    EXPECT_EQ(shownPaths(panel), (std::vector<std::string>{"src/a.ts", "src/b.css", "src/c.js"}));

    // b's counts change, a new file joins between a and b, c is gone.
    panel.setFiles(
        {changed("src/a.ts", 1, 0), changed("src/a2.md", 4, 0), changed("src/b.css", 5, 0)});
    test::waitForFrames(panel, 2);
    EXPECT_EQ(shownPaths(panel), (std::vector<std::string>{"src/a.ts", "src/a2.md", "src/b.css"}));
    EXPECT_EQ(textsOf(*panel.rowAt(1), "vantry-changed-file-name"),
              std::vector<std::string>{"a2.md"});
    EXPECT_EQ(textsOf(*panel.rowAt(2), "vantry-count-added"), std::vector<std::string>{"+5"});
    EXPECT_TRUE(textsOf(*panel.rowAt(2), "vantry-count-removed").empty());
    EXPECT_EQ(excerptTexts(*panel.rowAt(2)), std::vector<std::string>{"color: green;"});
    EXPECT_FALSE(panel.rowAt(1)->showsExcerpt());
    EXPECT_EQ(textsOf(panel.headerButton(), "vantry-count-added"), std::vector<std::string>{"+10"});
    EXPECT_EQ(panel.titleLabel().get_text(), "3 Files Changed");
    expectDividersBetweenRows(panel);

    // The order turns around: the rows follow, with the dividers.
    panel.setFiles({changed("src/b.css", 5, 0), changed("src/a.ts", 1, 0)});
    test::waitForFrames(panel, 2);
    EXPECT_EQ(shownPaths(panel), (std::vector<std::string>{"src/b.css", "src/a.ts"}));
    EXPECT_EQ(textsOf(*panel.rowAt(0), "vantry-file-badge"), std::vector<std::string>{"CSS"});
    EXPECT_EQ(textsOf(*panel.rowAt(1), "vantry-file-badge"), std::vector<std::string>{"TS"});
    expectDividersBetweenRows(panel);

    // Git has nothing more to say about b: its excerpt goes, its row stays.
    panel.cacheFileDiff("src/b.css", std::nullopt);
    test::waitForFrames(panel, 2);
    EXPECT_FALSE(panel.rowAt(0)->showsExcerpt());
    EXPECT_TRUE(excerptTexts(*panel.rowAt(0)).empty());
    EXPECT_EQ(shownPaths(panel), (std::vector<std::string>{"src/b.css", "src/a.ts"}));

    // An answer that arrives while collapsed shows once the panel expands.
    panel.toggleExpanded();
    panel.cacheFileDiff("src/a.ts", excerptOf({}, {"export const a = 2;"}));
    test::waitForFrames(panel, 2);
    EXPECT_FALSE(panel.rowAt(1)->showsExcerpt());
    panel.toggleExpanded();
    EXPECT_TRUE(panel.rowAt(1)->showsExcerpt());
    EXPECT_EQ(excerptTexts(*panel.rowAt(1)), std::vector<std::string>{"export const a = 2;"});
}

// A name that would steer its own text is shown with marks in the place of its controls:
// "rlo\u202Egnp.js" never reads as a PNG beside its JS badge, and a line feed keeps the row
// on one line.
TEST_F(ChangedFilesPanelTest, NamesShowTheirDirectionControlsAndLineBreaksAsMarks) {
    ChangedFilesPanel panel({changed("src/rlo\u202Egnp.js", 1, 0), changed("two\nlines.css", 1, 0)},
                            nullptr, true, false, {});
    show(panel);
    EXPECT_EQ(textsOf(*panel.rowAt(0), "vantry-changed-file-name"),
              std::vector<std::string>{"rlo<U+202E>gnp.js"});
    EXPECT_EQ(textsOf(*panel.rowAt(0), "vantry-file-badge"), std::vector<std::string>{"JS"});
    EXPECT_EQ(textsOf(*panel.rowAt(1), "vantry-changed-file-name"),
              std::vector<std::string>{"two\u240Alines.css"});
}

// Four hundred files, each with its excerpt: the list, held to a chat panel's share of the
// height, gives widgets only to the rows in view and a bounded margin, at the top and
// scrolled to the end, and the widgets it keeps do not follow the number of files.
TEST_F(ChangedFilesPanelTest, OnlyTheRowsInViewHaveWidgets) {
    std::vector<ChangedFile> files;
    for (int i = 0; i < 400; ++i)
        files.push_back(changed("src/File" + std::to_string(i) + ".tsx", 12, 3));
    ChangedFilesPanel panel(files, nullptr, true, false, {});
    panel.setMaxListHeight(300);
    for (const auto& file : files) {
        panel.cacheFileDiff(file.path, excerptOf({"old " + file.path, "older"},
                                                 {"new " + file.path, "newer", "newest"}));
    }
    show(panel, 720);
    EXPECT_LE(panel.listScroller().get_height(), 300);

    const auto expectRowsOnlyNearTheView = [&] {
        constexpr double reach = 300;
        constexpr int mostWidgets = 30;
        const auto adjustment = panel.listScroller().get_vadjustment();
        const double top = adjustment->get_value();
        const double bottom = top + adjustment->get_page_size();
        ASSERT_FALSE(panel.boundRows().empty());
        for (auto* row : panel.boundRows()) {
            double x = 0, y = 0;
            ASSERT_TRUE(row->translate_coordinates(panel.list(), 0, 0, x, y));
            EXPECT_LT(y + top, bottom + reach) << row->file().path;
            EXPECT_GT(y + top + row->get_height(), top - reach) << row->file().path;
            // Each row in view shows its own file and excerpt.
            EXPECT_EQ(excerptTexts(*row).front(), "old " + row->file().path);
        }
        int widgets = 0;
        for (auto* child = panel.list().get_first_child(); child; child = child->get_next_sibling())
            ++widgets;
        EXPECT_LE(widgets, mostWidgets);
    };
    expectRowsOnlyNearTheView();
    EXPECT_NE(panel.rowAt(0), nullptr);
    EXPECT_EQ(panel.rowAt(399), nullptr);

    // Scrolled to the end: the last files have rows, the first ones no longer.
    const auto adjustment = panel.listScroller().get_vadjustment();
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
        test::waitForFrames(panel, 1);
        return panel.rowAt(399) != nullptr &&
               adjustment->get_value() >= adjustment->get_upper() - adjustment->get_page_size() - 1;
    }));
    expectRowsOnlyNearTheView();
    EXPECT_EQ(panel.rowAt(0), nullptr);
    EXPECT_FALSE(panel.rowAt(399)->showsDivider()) << "the last row has no divider";
}
