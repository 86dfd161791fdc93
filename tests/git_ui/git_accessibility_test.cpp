// The git control and its sheets as a screen reader and the keyboard meet them, over a real
// team repository: each window's accessibility tree, read over AT-SPI by another process,
// names every control in words a person understands, Tab pressed for real reaches every
// control shown, and the changes sheet's rows are chosen and discarded with keys alone.
#include <gmock/gmock.h>

#include "accessibility_audit.h"
#include "canvas/canvas_toolbar.h"
#include "git_ui/changes_sheet.h"
#include "git_ui/commit_sheet.h"
#include "git_ui/git_connect_sheet.h"
#include "git_ui/git_status_compact.h"
#include "git_ui/pull_preview_sheet.h"
#include "git_ui/unified_diff_view.h"
#include "git_ui_fixture.h"
#include "stand_in_browser.h"
#include "tracking/git_diff_tracker.h"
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
    EXPECT_THAT(auditWindow("Canvas", parent),
                IsSupersetOf({"Back", "Forward", "Refresh (Ctrl+R)", "Address", "View all changes",
                              "Commit", "Sync with GitHub", "Inspect Mode (Ctrl+I)",
                              "Toggle Chat (Ctrl+\\)"}));

    ASSERT_TRUE(commit("outside").isSuccess());
    ASSERT_TRUE(settleUntil([](const GitManager& git) { return git.syncStatus().ahead == 1; }));
    ASSERT_EQ(gitStatus.syncButton().get_tooltip_text(), "Push changes");
    EXPECT_THAT(controlNames(accessibilityTree("Canvas"), "Canvas"),
                IsSupersetOf({"Push changes"}));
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

    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return readFile(mine() / "b.txt") == "first\n" && !changes.state().isLoading() &&
                   changes.state().files().size() == 2;
        },
        kDeadline));
    EXPECT_EQ(readFile(mine() / "a.txt"), "changed\n");
    EXPECT_EQ(readFile(mine() / "c.txt"), "changed\n");
}
