// The commit sheet in a real window over a real team repository: its list, counts and
// suggestions, a commit with and without the push, and the failures that keep it open with
// git's own refusal in its alert.
#include "git_ui/commit_sheet.h"

#include "git_ui_fixture.h"

using namespace vantry;
using namespace vantry::test;

namespace {

// Drives the commit sheet through its own widgets and checks the outcome with git, both in the
// sheet's window and in the repositories. A test prepares the working tree and, where needed, the
// account, then calls openSheet(), sets the message and the push toggle, and calls
// commitFromSheet(). The tests share the parent window, the sheet and the dismissed flag, which
// the sheet's callback sets. openSheet() has to come before the other helpers that touch the
// sheet, because they dereference a pointer that is null until then. The parameterized fixture
// reuses all this for commits or pushes that fail.
class CommitSheetTest : public GitUiTest {
  protected:
    // A sheet over a parent window, once its list has arrived.
    CommitSheet& openSheet() {
        parent.set_default_size(600, 400);
        parent.present();
        sheet = std::make_unique<CommitSheet>(&parent, manager);
        // Set before the sheet is presented, so no dismissal can go unseen. The callback writes to
        // this fixture, which outlives the sheet.
        sheet->setOnDismissed([this] { dismissed = true; });
        sheet->present();
        EXPECT_TRUE(runMainLoopUntil([&] { return !sheet->isLoadingChanges(); }, kDeadline));
        return *sheet;
    }

    void type(const std::string& message) {
        sheet->messageEditor().get_buffer()->set_text(message);
    }

    // Commits from the sheet and waits for its answer: the sheet closes or alerts.
    void commitFromSheet() {
        click(sheet->commitButton());
        // Checked straight after the click, before the main loop runs again: if the commit had
        // never started, the wait below would end at once and prove nothing.
        EXPECT_TRUE(sheet->isCommitting());
        EXPECT_FALSE(sheet->commitButton().get_sensitive());
        EXPECT_TRUE(runMainLoopUntil([&] { return !sheet->isCommitting(); }, kDeadline));
    }

    std::vector<std::string> chipTexts() {
        std::vector<std::string> texts;
        // Reads what the chips display, in their order, so that a test can compare it with the
        // list in suggestions().
        for (auto* chip : sheet->suggestionChips())
            texts.push_back(dynamic_cast<Gtk::Label*>(chip->get_child())->get_text());
        return texts;
    }

    // Subjects on the local main, newest first and one per line: a commit "Local only" on top of
    // "first" gives "Local only\nfirst\n".
    std::string headLog() { return git(mine(), {"log", "--format=%s", "main"}); }

    void TearDown() override {
        // Members are destroyed only after TearDown() has returned, so without this reset the
        // sheet would still exist while the base fixture cleans up.
        sheet.reset();
        GitUiTest::TearDown();
    }

    Gtk::Window parent;
    std::unique_ptr<CommitSheet> sheet;
    bool dismissed = false;
};

}  // namespace

TEST_F(CommitSheetTest, ListsTheChangesAndCommitsAndPushesThem) {
    openAccount(true);
    writeFile(mine() / "src/App.tsx", "one\ntwo\nTHREE\n");
    writeFile(mine() / "src/theme.css", "a {}\n");
    auto& commitSheet = openSheet();
    EXPECT_TRUE(commitSheet.get_modal());
    EXPECT_EQ(commitSheet.subtitle().get_text(), "2 files changed");
    ASSERT_EQ(commitSheet.changedFiles().size(), 2u);
    EXPECT_EQ(commitSheet.suggestions(),
              (std::vector<std::string>{"Update styles", "Update components"}));
    EXPECT_EQ(chipTexts(), commitSheet.suggestions());
    EXPECT_TRUE(commitSheet.fileList().get_visible());
    // Rows are bound as the list is laid out, which can come after loading has ended, hence a
    // second wait. It is an ASSERT because the lines below index both rows.
    ASSERT_TRUE(runMainLoopUntil([&] { return commitSheet.fileList().boundRows().size() == 2; }));
    auto rows = commitSheet.fileList().boundRows();
    EXPECT_EQ(rows[0]->nameLabel().get_text(), "App.tsx");
    EXPECT_EQ(rows[0]->pathLabel().get_text(), "src/App.tsx");
    EXPECT_EQ(rows[0]->tile().label().get_text(), "TS");
    // One of the three lines written is new, so two are kept; with three removed, the committed
    // file had five lines.
    EXPECT_EQ(rows[0]->addedLabel().get_text(), "+1");
    EXPECT_EQ(rows[0]->removedLabel().get_text(), "-3");
    EXPECT_TRUE(rows[0]->divider().get_visible());
    EXPECT_EQ(rows[1]->tile().label().get_text(), "CSS");
    EXPECT_FALSE(rows[1]->removedLabel().get_visible()) << "a new file removed nothing";
    EXPECT_FALSE(rows[1]->divider().get_visible()) << "the last row has no divider";

    // Nothing typed: the button is grey and deaf; a chip fills the message, replacing it.
    EXPECT_FALSE(commitSheet.commitButton().get_sensitive());
    EXPECT_EQ(commitSheet.commitButtonTitle().get_text(), "Commit & Push");
    // Typed before the chip is clicked, so that a chip that appended its text would fail the check
    // on the message.
    type("typed first");
    click(*commitSheet.suggestionChips().at(1));
    EXPECT_EQ(commitSheet.commitMessage(), "Update components");
    EXPECT_TRUE(commitSheet.commitButton().get_sensitive());
    screenshot(commitSheet, "commit-sheet-files.png");

    commitFromSheet();
    // The dismissed sheet can still be read here, since the fixture owns it until TearDown().
    EXPECT_TRUE(dismissed) << "a success closes the sheet";
    EXPECT_FALSE(commitSheet.alert().isOpen());
    EXPECT_EQ(originLog(), "Update components\nfirst\n");
    // An empty status shows that the new stylesheet was committed along with the edited file.
    EXPECT_EQ(status(), "");
}

TEST_F(CommitSheetTest, WithoutThePushOnlyTheLocalCommitIsMade) {
    openAccount(true);
    writeFile(mine() / "README.md", "# changed\n");
    auto& commitSheet = openSheet();
    EXPECT_EQ(commitSheet.subtitle().get_text(), "1 file changed");
    EXPECT_EQ(commitSheet.suggestions(), (std::vector<std::string>{"Update README.md"}));
    commitSheet.pushToggle().set_active(false);
    EXPECT_EQ(commitSheet.commitButtonTitle().get_text(), "Commit");
    type("Local only");
    commitFromSheet();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(headLog(), "Local only\nfirst\n");
    // The remote still ends at "first", although the account is signed in: the toggle alone held
    // back the push.
    EXPECT_EQ(originLog(), "first\n");
}

TEST_F(CommitSheetTest, WithNothingToCommitTheSheetSaysSoAndClosesOnCommit) {
    auto& commitSheet = openSheet();
    EXPECT_EQ(commitSheet.subtitle().get_text(), "0 files changed");
    EXPECT_TRUE(commitSheet.emptyView().get_visible());
    EXPECT_FALSE(commitSheet.fileList().get_visible());
    EXPECT_EQ(commitSheet.suggestions(),
              (std::vector<std::string>{"Update UI", "Fix bug", "Add feature"}));
    screenshot(commitSheet, "commit-sheet-no-changes.png");
    // No account is opened in this test, so the push is switched off and the answer is about the
    // commit alone.
    commitSheet.pushToggle().set_active(false);
    type("Anything");
    commitFromSheet();
    EXPECT_TRUE(dismissed) << "\"Nothing to commit\" is a success";
    // The log is unchanged, so success here did not come from an empty commit.
    EXPECT_EQ(headLog(), "first\n");
}

// Every failure keeps the sheet open with the message and the settings as they were, the
// commit button usable again, and git's refusal in the "Error" alert.
struct CommitFailure {
    const char* what;
    const char* message;
    bool push;
    bool signedIn;
    // What is arranged in the repositories before the sheet opens.
    enum class Before { nothing, refusingHook, teamPushed } before;
    const char* alert;
    // Tells the two kinds of failure apart: "first" means no commit was made, while the case's own
    // message means the commit stands and just the push failed.
    const char* lastCommit;  // the subject of the last local commit afterwards
    const char* shot;        // the screenshots' name
};

class CommitFailureTest : public CommitSheetTest,
                          public testing::WithParamInterface<CommitFailure> {};

TEST_P(CommitFailureTest, KeepsTheSheetOpenWithItsMessage) {
    const auto& c = GetParam();
    openAccount(c.signedIn);
    // Gives git something to commit; with a clean tree the sheet would close as a success instead
    // of alerting.
    writeFile(mine() / "src/App.tsx", "changed\n");
    if (c.before == CommitFailure::Before::refusingHook) {
        // A non-zero exit from pre-commit makes git abandon the commit, and the line written to
        // stderr is the text expected in the alert.
        writeFile(mine() / ".git/hooks/pre-commit",
                  "#!/bin/sh\necho 'lint found 2 problems' >&2\nexit 1\n");
        // Git skips a hook that is not executable, and the commit would then succeed.
        fs::permissions(mine() / ".git/hooks/pre-commit", fs::perms::owner_all);
    }
    // The team's commit puts origin ahead of the local main, so the push is not a fast-forward. It
    // touches a different file, so the rejection comes from the history and not from a conflicting
    // edit.
    if (c.before == CommitFailure::Before::teamPushed)
        teamPushes([](const fs::path& team) { writeFile(team / "team.txt", "t\n"); }, "team");
    auto& commitSheet = openSheet();
    commitSheet.pushToggle().set_active(c.push);
    type(c.message);
    // Three blanks count as a message too: the button does not trim them, which lets the first
    // case reach git.
    EXPECT_TRUE(commitSheet.commitButton().get_sensitive()) << "any message that is not empty";
    commitFromSheet();
    // An ASSERT, because the lines below read the alert's dialog, which needs to be open.
    ASSERT_TRUE(commitSheet.alert().isOpen());
    EXPECT_EQ(alertTitle(commitSheet.alert()), "Error");
    EXPECT_EQ(alertMessage(commitSheet.alert()), c.alert);
    EXPECT_FALSE(dismissed);
    EXPECT_EQ(commitSheet.commitMessage(), c.message);
    EXPECT_EQ(commitSheet.pushToggle().get_active(), c.push);
    EXPECT_TRUE(commitSheet.commitButton().get_sensitive());
    EXPECT_EQ(git(mine(), {"log", "-1", "--format=%s"}), std::string(c.lastCommit) + "\n");
    screenshot(commitSheet, std::string("commit-sheet-") + c.shot + ".png");
    // The alert is a window of its own, so it gets a second picture, taken before OK closes it:
    // "hook-refused" yields commit-sheet-hook-refused.png and commit-sheet-hook-refused-alert.png.
    screenshot(*commitSheet.alert().dialog(), std::string("commit-sheet-") + c.shot + "-alert.png");
    commitSheet.alert().choose("OK");
    EXPECT_FALSE(commitSheet.alert().isOpen());
    EXPECT_FALSE(dismissed) << "the alert's OK leaves the sheet open";
}

// The first two cases keep the push off and fail at the commit, leaving "first" on top. The last
// two ask for the push and fail there, after "Mine" or "Offline" has been committed locally.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommitFailureTest,
    testing::Values(CommitFailure{"a message of blanks only is git's to refuse", "   ", false, true,
                                  CommitFailure::Before::nothing,
                                  "Aborting commit due to empty commit message.", "first",
                                  "blank-message"},
                    CommitFailure{"a hook refuses the commit", "Hooked", false, true,
                                  CommitFailure::Before::refusingHook, "lint found 2 problems",
                                  "first", "hook-refused"},
                    CommitFailure{"the team pushed first: the push is rejected", "Mine", true, true,
                                  CommitFailure::Before::teamPushed,
                                  "Your changes were committed but not pushed to GitHub: Someone "
                                  "else has pushed changes. Pull first, then try again.",
                                  "Mine", "push-rejected"},
                    CommitFailure{"signed out: committed, the push refused", "Offline", true, false,
                                  CommitFailure::Before::nothing, "Please connect to GitHub first",
                                  "Offline", "signed-out"}));
