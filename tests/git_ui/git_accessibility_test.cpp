// The git control, its sheets and their alerts as a screen reader and the keyboard meet
// them, over a real team repository: each window's accessibility tree, read over AT-SPI by
// another process, names the window as a dialog or an alert and every control in words a
// person understands, Tab pressed for real reaches every control shown, the arrow keys reach
// every row of the incoming-updates sheet's lists, and the changes sheet's rows are chosen
// and discarded with keys alone.
#include <gmock/gmock.h>

#include "accessibility_audit.h"
#include "canvas/canvas_toolbar.h"
#include "git_rules/pull_preview_rules.h"
#include "git_ui/changes_sheet.h"
#include "git_ui/commit_sheet.h"
#include "git_ui/git_connect_sheet.h"
#include "git_ui/git_status_compact.h"
#include "git_ui/pull_preview_sheet.h"
#include "git_ui/unified_diff_view.h"
#include "git_ui_fixture.h"
#include "stand_in_browser.h"
#include "tracking/git_diff_tracker.h"
#include "widgets/accessible_name.h"
#include "x_input.h"

using namespace vantry;
using namespace vantry::test;
using testing::IsSupersetOf;

namespace {

class GitAccessibilityTest : public GitUiTest {
  protected:
    void SetUp() override {
        GitUiTest::SetUp();
        parent.set_title("Canvas");
        parent.set_default_size(900, 60);
        parent.present();
    }

    void TearDown() override {
        sheet.reset();
        toolbar.setGitControl(nullptr);
        control.reset();
        parent.unset_child();
        GitUiTest::TearDown();
    }

    GitStatusCompact& showControl(GitHubAuthManager& gitHub) {
        control = std::make_unique<GitStatusCompact>(manager, gitHub, nullptr);
        toolbar.setGitControl(control.get());
        parent.set_child(toolbar);
        EXPECT_TRUE(waitUntilLaidOut(*control));
        return *control;
    }

    // Presents the sheet and waits until it is laid out and has what it shows.
    template <typename Sheet>
    Sheet& present(std::unique_ptr<Sheet> made, const std::function<bool(Sheet&)>& ready) {
        auto& shown = *made;
        sheet = std::move(made);
        shown.present();
        EXPECT_TRUE(runMainLoopUntil([&] { return ready(shown); }, kDeadline));
        EXPECT_TRUE(waitUntilLaidOut(shown));
        return shown;
    }

    ChangesSheet& presentChanges() {
        tracker = GitDiffTracker::create();
        tracker->recordBaseline(mine().string());
        return present<ChangesSheet>(
            std::make_unique<ChangesSheet>(
                &parent,
                ChangesSheet::Sources{[this] { return manager; }, [this] { return tracker; }}),
            [](ChangesSheet& changes) { return !changes.state().isLoading(); });
    }

    CanvasToolbar toolbar{{}};
    Gtk::Window parent;
    std::unique_ptr<GitStatusCompact> control;
    std::unique_ptr<GitSheet> sheet;
    std::shared_ptr<GitDiffTracker> tracker;
};

// The keyboard is on this widget or inside it.
bool hasKeyboard(Gtk::Window& window, Gtk::Widget& widget) {
    auto* focus = window.get_focus();
    return focus && (focus == &widget || focus->is_ancestor(widget));
}

// The role the window of that name is announced with.
std::string windowRole(const std::string& name) {
    for (const auto& node : accessibilityTree(name))
        if (node.depth == 1 && node.name == name) return node.role;
    return "(none)";
}

}  // namespace

// The pill, the Commit and sync buttons (icons and boxes of their own, once announced by
// class names) are named, and the sync button's name follows its tooltip.
TEST_F(GitAccessibilityTest, TheToolbarControlIsNamedAndReachedInBothLayouts) {
    {
        StandInBrowser browser;
        auto& gitStatus = showControl(openAccount(false));
        EXPECT_THAT(auditWindow("Canvas", gitStatus), IsSupersetOf({"GitHub"}));
    }
    toolbar.setGitControl(nullptr);
    control.reset();

    writeFile(mine() / "src/App.tsx", "one\nTWO\n");
    ASSERT_TRUE(settleUntil([](const GitManager& git) { return git.hasUncommittedChanges(); }));
    auto& gitStatus = showControl(openAccount(true));
    ASSERT_TRUE(runMainLoopUntil([&] { return gitStatus.changeCount() == 1; }, kDeadline));
    EXPECT_THAT(
        auditWindow("Canvas", parent),
        IsSupersetOf({"Back", "Forward", "Refresh (Ctrl+R)", "Address",
                      "View all changes, branch main, changes, 1 changed file", "Commit",
                      "Sync with GitHub", "Inspect Mode (Ctrl+I)", "Toggle Chat (Ctrl+\\)"}));

    ASSERT_TRUE(commit("outside").isSuccess());
    ASSERT_TRUE(settleUntil([](const GitManager& git) { return git.syncStatus().ahead == 1; }));
    ASSERT_EQ(gitStatus.syncButton().get_tooltip_text(), "Push changes");
    EXPECT_THAT(controlNames(accessibilityTree("Canvas"), "Canvas"),
                IsSupersetOf({"Push changes"}));

    // The dot's colour in words, in the pill's name: in sync once pushed.
    git(mine(), {"push", "-q", "origin", "main"});
    ASSERT_TRUE(settleUntil([](const GitManager& git) {
        return git.syncStatus().ahead == 0 && !git.hasUncommittedChanges();
    }));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return gitStatus.statusDot().has_css_class("vantry-git-green"); }));
    EXPECT_THAT(controlNames(accessibilityTree("Canvas"), "Canvas"),
                testing::Contains(testing::StartsWith("View all changes, branch main, in sync")));
}

TEST_F(GitAccessibilityTest, EverySheetIsNamedAndReachedByTab) {
    writeFile(mine() / "src/App.tsx", "one\nTWO\n");
    writeFile(mine() / "src/new.css", "a {}\n");
    ASSERT_TRUE(settleUntil([](const GitManager& git) { return git.hasUncommittedChanges(); }));
    StandInBrowser browser;
    auto& account = openAccount(false);

    const struct {
        const char* title;
        std::function<Gtk::Window&()> present;
        std::vector<std::string> names;
    } sheets[] = {
        {"Connect to GitHub",
         [&]() -> Gtk::Window& {
             return present<GitConnectSheet>(std::make_unique<GitConnectSheet>(&parent, account),
                                             [](auto&) { return true; });
         },
         {"Close", "Continue with GitHub"}},
        {"Connect to GitHub",
         [&]() -> Gtk::Window& {
             auto& connect = present<GitConnectSheet>(
                 std::make_unique<GitConnectSheet>(&parent, account), [](auto&) { return true; });
             account.startOAuthFlow();
             EXPECT_TRUE(browser.waitForUrls(1));
             EXPECT_TRUE(runMainLoopUntil([&] { return connect.connectingView().get_visible(); }));
             return connect;
         },
         {"Close", "Open GitHub again"}},
        {"Commit Changes",
         [&]() -> Gtk::Window& {
             auto& commitSheet =
                 present<CommitSheet>(std::make_unique<CommitSheet>(&parent, manager),
                                      [](CommitSheet& shown) { return !shown.isLoadingChanges(); });
             commitSheet.messageEditor().get_buffer()->set_text("A message");
             return commitSheet;
         },
         {"Close", "Changed files", "Commit message", "Cancel", "Push to GitHub after commit",
          "Commit & Push"}},
        {"Changes",
         [&]() -> Gtk::Window& { return presentChanges(); },
         {"Refresh", "Close", "Changed files", "TS, App.tsx, src, +1, -4",
          "CSS, new.css, src, +1"}},
        {"Incoming Updates",
         [&]() -> Gtk::Window& {
             teamPushes([](const fs::path& team) { writeFile(team / "README.md", "# team\n"); },
                        "Team edit");
             return present<PullPreviewSheet>(
                 std::make_unique<PullPreviewSheet>(&parent, manager),
                 [](PullPreviewSheet& shown) { return !shown.isLoading(); });
         },
         {"Close", "Incoming commits", "Incoming files", "Cancel", "Pull Updates"}},
    };
    for (const auto& s : sheets) {
        SCOPED_TRACE(s.title);
        Gtk::Window& shown = s.present();
        ASSERT_EQ(shown.get_title(), s.title);
        EXPECT_THAT(auditWindow(s.title, shown), IsSupersetOf(s.names));
        sheet.reset();
    }

    // Signed in, the connect sheet shows the account.
    auto& signedIn = openAccount(true);
    auto& connected = present<GitConnectSheet>(
        std::make_unique<GitConnectSheet>(&parent, signedIn),
        [](GitConnectSheet& shown) { return shown.connectedView().get_visible(); });
    EXPECT_THAT(auditWindow("Connect to GitHub", connected),
                IsSupersetOf({"Close", "Done", "Disconnect"}));
}

// Tab brings the keyboard to the selected file's row, the arrow keys move it from row to
// row (each row shows its diff as the keyboard reaches it), Tab goes on to that row's
// discard button, and the confirmation is answered from the keyboard too.
TEST_F(GitAccessibilityTest, TheKeyboardChoosesAChangedFileAndDiscardsIt) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) writeFile(mine() / name, "first\n");
    gitCommitAll(mine(), "three files");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) writeFile(mine() / name, "changed\n");
    ASSERT_TRUE(settleUntil([](const GitManager& git) { return git.hasUncommittedChanges(); }));
    auto& changes = presentChanges();
    ASSERT_EQ(changes.state().files().size(), 3u);
    auto selectedPath = [&] {
        const auto& selected = changes.state().selectedFile();
        return selected ? selected->path : std::string();
    };
    ASSERT_EQ(selectedPath(), "a.txt");
    auto row = [&](std::size_t index) -> FileListRow& {
        return *changes.fileList().boundRows().at(index);
    };

    XInput input(changes);
    input.focus();
    for (int presses = 0; presses < 10 && !hasKeyboard(changes, row(0)); ++presses)
        input.key("Tab");
    ASSERT_EQ(changes.get_focus(), &row(0)) << "Tab reaches the selected file's row";
    EXPECT_TRUE(row(0).discardButton().get_visible()) << "its discard button joins the keys";
    EXPECT_FALSE(row(1).discardButton().get_visible());

    input.key("Down");
    EXPECT_EQ(changes.get_focus(), &row(1));
    EXPECT_EQ(selectedPath(), "b.txt");
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return changes.diffView() && changes.diffView()->filePath() == "b.txt" &&
                   changes.diffView()->shown() == UnifiedDiffView::Shown::diff;
        },
        kDeadline))
        << "the diff follows the keyboard";
    // The diff's drawn lines are read by their names.
    std::vector<std::string> said;
    for (const auto& node : accessibilityTree("Changes")) said.push_back(node.name);
    EXPECT_THAT(said, testing::Contains(testing::HasSubstr("- first")));
    EXPECT_THAT(said, testing::Contains(testing::HasSubstr("+ changed")));
    input.key("Down");
    EXPECT_EQ(selectedPath(), "c.txt");
    input.key("Down");
    EXPECT_EQ(changes.get_focus(), &row(2)) << "the last row keeps the keyboard";
    input.key("Up");
    EXPECT_EQ(changes.get_focus(), &row(1));
    EXPECT_EQ(selectedPath(), "b.txt");
    EXPECT_FALSE(row(0).discardButton().get_visible());

    input.key("Tab");
    ASSERT_EQ(changes.get_focus(), &row(1).discardButton());
    input.key("space");
    ASSERT_TRUE(runMainLoopUntil([&] { return changes.alert().isOpen(); }));
    EXPECT_EQ(alertTitle(changes.alert()), "Discard Changes?");
    EXPECT_NE(alertMessage(changes.alert()).find("b.txt"), std::string::npos);

    // The confirmation's Discard is chosen on purpose: it is never the button Return takes.
    const auto answerDiscard = [&] {
        auto& dialog = *changes.alert().dialog();
        XInput answer(dialog);
        answer.focus();
        auto onDiscard = [&] {
            auto* button = dynamic_cast<Gtk::Button*>(dialog.get_focus());
            return button && button->get_label() == "Discard";
        };
        for (int presses = 0; presses < 10 && !onDiscard(); ++presses) answer.key("Tab");
        ASSERT_TRUE(onDiscard());
        answer.key("space");
    };
    answerDiscard();

    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return readFile(mine() / "b.txt") == "first\n" && !changes.state().isLoading() &&
                   changes.state().files().size() == 2;
        },
        kDeadline));
    EXPECT_EQ(readFile(mine() / "a.txt"), "changed\n");
    EXPECT_EQ(readFile(mine() / "c.txt"), "changed\n");

    // The keyboard goes on to the row that took the discarded one's place, not back to the
    // top of the sheet.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return changes.fileList().boundRows().size() == 2 && changes.get_focus() == &row(1);
        },
        kDeadline));
    EXPECT_EQ(row(1).file().path, "c.txt");

    // Discarding the last row, it goes to the row before.
    input.focus();
    input.key("Tab");
    ASSERT_EQ(changes.get_focus(), &row(1).discardButton());
    input.key("space");
    ASSERT_TRUE(runMainLoopUntil([&] { return changes.alert().isOpen(); }));
    answerDiscard();
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return readFile(mine() / "c.txt") == "first\n" && !changes.state().isLoading() &&
                   changes.state().files().size() == 1 &&
                   changes.fileList().boundRows().size() == 1 && changes.get_focus() == &row(0);
        },
        kDeadline));
    EXPECT_EQ(row(0).file().path, "a.txt");
}

// Every alert over a sheet or over the window is announced as an alert named by its title,
// its buttons each named once; a long list of files goes in a list of its own.
TEST_F(GitAccessibilityTest, EveryAlertIsAnAlertNamedByItsTitle) {
    writeFile(mine() / "src/App.tsx", "one\nTWO\n");
    ASSERT_TRUE(settleUntil([](const GitManager& git) { return git.hasUncommittedChanges(); }));
    auto& changes = presentChanges();
    ASSERT_FALSE(changes.state().files().empty());
    changes.requestDiscard(changes.state().files().front());
    ASSERT_TRUE(changes.alert().isOpen());
    ASSERT_TRUE(waitUntilLaidOut(*changes.alert().dialog()));
    EXPECT_THAT(auditWindow("Discard Changes?", *changes.alert().dialog()),
                IsSupersetOf({"Cancel", "Discard"}));
    EXPECT_EQ(windowRole("Discard Changes?"), "alert");
    changes.alert().choose("Cancel");
    sheet.reset();

    std::vector<std::string> files;
    for (int index = 0; index < 12; ++index)
        files.push_back("src/components/Card" + std::to_string(index) + ".tsx");
    const auto notice = PullPreviewRules::doneNotice(GitOperationResult::pulledWithOverlaps(files));
    ASSERT_TRUE(notice.has_value());
    auto& gitStatus = showControl(openAccount(true));
    gitStatus.errorAlert().showMessage(&parent, notice->title, notice->message, notice->listed);
    auto& dialog = *gitStatus.errorAlert().dialog();
    ASSERT_TRUE(waitUntilLaidOut(dialog));
    EXPECT_THAT(auditWindow("Updates Pulled", dialog), IsSupersetOf({"OK"}));
    const auto tree = accessibilityTree("Updates Pulled");
    EXPECT_EQ(windowRole("Updates Pulled"), "alert");
    EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [&](const AccessibleNode& node) {
        return node.window == "Updates Pulled" && node.name == files.back();
    })) << "the listed files are read";
    gitStatus.errorAlert().choose("OK");
}

// The push check box of the commit sheet is toggled through its accessible action, as a
// screen reader's user does it.
TEST_F(GitAccessibilityTest, ThePushCheckBoxTogglesThroughItsAction) {
    writeFile(mine() / "src/App.tsx", "one\nTWO\n");
    ASSERT_TRUE(settleUntil([](const GitManager& git) { return git.hasUncommittedChanges(); }));
    auto& commitSheet =
        present<CommitSheet>(std::make_unique<CommitSheet>(&parent, manager),
                             [](CommitSheet& shown) { return !shown.isLoadingChanges(); });
    ASSERT_TRUE(commitSheet.pushToggle().get_active());
    for (const bool after : {false, true}) {
        EXPECT_TRUE(doAccessibleAction("Commit Changes", "Push to GitHub after commit",
                                       AccessibleName::toggleAction));
        EXPECT_TRUE(
            runMainLoopUntil([&] { return commitSheet.pushToggle().get_active() == after; }));
    }
}

// Tab brings the keyboard into each list of the incoming-updates sheet, and the arrow keys
// move it through every row there, never out of the list.
TEST_F(GitAccessibilityTest, TheArrowKeysReachEveryIncomingRow) {
    teamPushes([](const fs::path& team) { writeFile(team / "README.md", "# team\n"); },
               "Team readme");
    teamPushes(
        [](const fs::path& team) {
            writeFile(team / "src/Team.tsx", "team\n");
            writeFile(team / "src/team.css", "a {}\n");
        },
        "Team files");
    auto& incoming =
        present<PullPreviewSheet>(std::make_unique<PullPreviewSheet>(&parent, manager),
                                  [](PullPreviewSheet& shown) { return !shown.isLoading(); });
    ASSERT_EQ(incoming.content(), PullPreviewRules::Content::preview);
    ASSERT_EQ(incoming.commitList().count(), 2u);
    ASSERT_EQ(incoming.fileList().count(), 3u);

    XInput input(incoming);
    input.focus();
    const struct {
        const char* name;
        std::function<Gtk::Widget*(std::size_t)> row;
        std::size_t count;
    } lists[] = {
        {"commits",
         [&](std::size_t index) -> Gtk::Widget* {
             return incoming.commitList().boundRows().at(index);
         },
         2},
        {"files",
         [&](std::size_t index) -> Gtk::Widget* {
             return incoming.fileList().boundRows().at(index);
         },
         3},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        for (int presses = 0; presses < 12 && !hasKeyboard(incoming, *list.row(0)); ++presses)
            input.key("Tab");
        ASSERT_EQ(incoming.get_focus(), list.row(0)) << "Tab reaches the list's first row";
        for (std::size_t index = 1; index < list.count; ++index) {
            input.key("Down");
            EXPECT_EQ(incoming.get_focus(), list.row(index));
        }
        input.key("Down");
        EXPECT_EQ(incoming.get_focus(), list.row(list.count - 1)) << "the last row keeps it";
        input.key("Up");
        EXPECT_EQ(incoming.get_focus(), list.row(list.count - 2));
    }
}
