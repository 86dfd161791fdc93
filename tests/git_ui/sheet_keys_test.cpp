// The keys of the git sheets, pressed for real (XInput) in each sheet's own window: Escape
// closes every sheet wherever its keyboard is, Return presses a sheet's safe default button
// (and is a new line in the commit message), and the "Discard Changes?" question leaves the
// file as it is on Return, Space and Escape: Cancel has its keyboard.
//
// Without a window manager the keyboard goes to no window once the one that had it closes;
// the pointer rests on the main window, outside every sheet, so that the release of a key
// that closes a sheet still reaches this process.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "git_ui/changes_sheet.h"
#include "git_ui/commit_sheet.h"
#include "git_ui/git_connect_sheet.h"
#include "git_ui/pull_preview_sheet.h"
#include "git_ui_fixture.h"
#include "sheet_test_support.h"
#include "stand_in_browser.h"
#include "x_input.h"

using namespace vantry;
using namespace vantry::test;
using Kind = GitHubAuthState::Kind;

namespace {

class SheetKeysTest : public GitUiTest {
  protected:
    void SetUp() override {
        GitUiTest::SetUp();
        parent.set_default_size(1200, 820);
        parent.set_child(parentArea);
        parent.present();
        XInput(parentArea).moveTo(parentArea, 1150, 780);
    }

    void TearDown() override {
        sheet.reset();
        parent.destroy();
        GitUiTest::TearDown();
    }

    // Presents the sheet and waits until it is on screen with the keyboard.
    GitSheet& present(std::unique_ptr<GitSheet> made) {
        sheet = std::move(made);
        dismissed = false;
        sheet->setOnDismissed([this] { dismissed = true; });
        sheet->present();
        input = std::make_unique<XInput>(*sheet);
        input->focus();
        return *sheet;
    }

    std::unique_ptr<GitSheet> connectSheet() {
        return std::make_unique<GitConnectSheet>(&parent, *account);
    }
    std::unique_ptr<GitSheet> changesSheet() {
        return std::make_unique<ChangesSheet>(
            &parent, ChangesSheet::Sources{[this] { return manager; }, {}});
    }

    std::string appText() { return readFile(mine() / "src/App.tsx"); }

    Gtk::Window parent;
    Gtk::Box parentArea;
    std::unique_ptr<GitSheet> sheet;
    std::unique_ptr<XInput> input;
    bool dismissed = false;
};

}  // namespace

// Escape closes each sheet in each of its states, also with the keyboard in a text field.
TEST_F(SheetKeysTest, EscapeClosesEverySheetWhereverItsKeyboardIs) {
    StandInBrowser browser;
    writeFile(mine() / "src/App.tsx", "changed\n");
    struct Case {
        const char* name;
        bool signedIn;
        std::function<std::unique_ptr<GitSheet>()> make;
        std::function<bool(GitSheet&)> ready;
        std::function<void(GitSheet&)> before = {};
    };
    const Case cases[] = {
        {"connect, not connected", false, [&] { return connectSheet(); },
         [](GitSheet&) { return true; }},
        {"connect, waiting for the browser", false,
         [&] {
             account->startOAuthFlow();
             return connectSheet();
         },
         [&](GitSheet&) { return account->authState().kind() == Kind::connecting; }},
        {"connect, connected", true, [&] { return connectSheet(); },
         [&](GitSheet&) { return account->isAuthenticated(); }},
        {"commit, typing the message", true,
         [&] { return std::make_unique<CommitSheet>(&parent, manager); },
         [](GitSheet& made) { return !static_cast<CommitSheet&>(made).isLoadingChanges(); },
         [&](GitSheet& made) {
             auto& commit = static_cast<CommitSheet&>(made);
             EXPECT_EQ(commit.get_focus(), &commit.messageEditor());
             input->type("wip");
             EXPECT_TRUE(runMainLoopUntil([&] { return commit.commitMessage() == "wip"; }));
         }},
        {"changes, listed", true, [&] { return changesSheet(); },
         [](GitSheet& made) {
             return static_cast<ChangesSheet&>(made).state().content() ==
                    ChangesSheetState::Content::split;
         }},
        {"pull preview, up to date", true,
         [&] { return std::make_unique<PullPreviewSheet>(&parent, manager); },
         [](GitSheet& made) { return !static_cast<PullPreviewSheet&>(made).isLoading(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openAccount(c.signedIn);
        auto& shown = present(c.make());
        ASSERT_TRUE(runMainLoopUntil([&] { return c.ready(shown); }, kDeadline));
        if (c.before) c.before(shown);
        input->key("Escape");
        EXPECT_TRUE(runMainLoopUntil([&] { return dismissed && !shown.get_visible(); }))
            << "Escape did not close the sheet";
        EXPECT_EQ(appText(), "changed\n");
        sheet.reset();
        account.reset();
        KeychainStore::clearGitHubToken();
        KeychainStore::resetCacheForTesting();
    }
}

// Return presses the sheet's filled button where pressing it by accident loses nothing:
// continue to GitHub, "Done", "Try Again". In the commit message it is a new line, and in
// the changes sheet, which has no such button, it discards nothing.
TEST_F(SheetKeysTest, ReturnPressesOnlyASafeDefaultButton) {
    StandInBrowser browser;
    writeFile(mine() / "src/App.tsx", "changed\n");
    const std::string originBefore = originLog();
    struct Case {
        const char* name;
        bool signedIn;
        std::function<std::unique_ptr<GitSheet>()> make;
        std::function<bool(GitSheet&)> ready;
        std::function<bool(GitSheet&)> answered;
        bool closes = false;
    };
    const Case cases[] = {
        {"connect: Continue with GitHub", false, [&] { return connectSheet(); },
         [](GitSheet&) { return true; },
         [&](GitSheet&) {
             return account->authState().kind() == Kind::connecting && browser.urls().size() == 1;
         }},
        {"connect: Done", true, [&] { return connectSheet(); },
         [&](GitSheet&) { return account->isAuthenticated(); },
         [&](GitSheet&) { return dismissed; }, true},
        {"connect: Try Again", false,
         [&] {
             account->startOAuthFlow();
             // The first opening is recorded before it is forgotten.
             EXPECT_TRUE(browser.waitForUrls(1));
             account->handleCallback("fendro://github-callback?error=denied&state=" +
                                     account->pendingState().value_or(""));
             browser.clear();
             return connectSheet();
         },
         [&](GitSheet&) { return account->authState().kind() == Kind::error; },
         [&](GitSheet&) {
             return account->authState().kind() == Kind::connecting && browser.urls().size() == 1;
         }},
        {"pull preview: Done", true,
         [&] { return std::make_unique<PullPreviewSheet>(&parent, manager); },
         [](GitSheet& made) { return !static_cast<PullPreviewSheet&>(made).isLoading(); },
         [&](GitSheet&) { return dismissed; }, true},
        {"commit: a new line in the message", true,
         [&] { return std::make_unique<CommitSheet>(&parent, manager); },
         [](GitSheet& made) { return !static_cast<CommitSheet&>(made).isLoadingChanges(); },
         [&](GitSheet& made) { return static_cast<CommitSheet&>(made).commitMessage() == "\n"; }},
        {"changes: nothing", true, [&] { return changesSheet(); },
         [](GitSheet& made) {
             return static_cast<ChangesSheet&>(made).state().content() ==
                    ChangesSheetState::Content::split;
         },
         [](GitSheet&) { return true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser.clear();
        openAccount(c.signedIn);
        auto& shown = present(c.make());
        ASSERT_TRUE(runMainLoopUntil([&] { return c.ready(shown); }, kDeadline));
        input->key("Return");
        EXPECT_TRUE(runMainLoopUntil([&] { return c.answered(shown); }, kDeadline));
        EXPECT_EQ(dismissed, c.closes);
        if (auto* changes = dynamic_cast<ChangesSheet*>(&shown)) {
            // Whatever Return pressed there, a question asked now is answered by Cancel.
            if (changes->alert().isOpen()) {
                XInput question(*changes->alert().dialog());
                question.focus();
                question.key("Return");
            }
        }
        EXPECT_EQ(appText(), "changed\n");
        EXPECT_EQ(originLog(), originBefore) << "nothing was committed or pushed";
        sheet.reset();
        account.reset();
        KeychainStore::clearGitHubToken();
        KeychainStore::resetCacheForTesting();
    }
}

// The question before a discard opens with Cancel holding the keyboard; Return, Space and
// Escape each answer Cancel and the file keeps its changes.
TEST_F(SheetKeysTest, TheDiscardQuestionKeepsTheFileOnEveryKey) {
    writeFile(mine() / "src/App.tsx", "changed\n");
    openAccount(true);
    auto& shown = static_cast<ChangesSheet&>(present(changesSheet()));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return shown.state().content() == ChangesSheetState::Content::split; }, kDeadline));
    ASSERT_FALSE(shown.state().files().empty());
    const ChangedFile file = shown.state().files().front();

    for (const char* key : {"Return", "space", "Escape"}) {
        SCOPED_TRACE(key);
        shown.requestDiscard(file);
        ASSERT_TRUE(shown.alert().isOpen());
        auto& question = *shown.alert().dialog();
        XInput keys(question);
        keys.focus();
        auto* focused = dynamic_cast<Gtk::Button*>(question.get_focus());
        ASSERT_NE(focused, nullptr) << "a button has the keyboard";
        EXPECT_EQ(focused->get_label().raw(), "Cancel");
        EXPECT_EQ(question.get_default_widget(), focused);
        shoot(question, std::string("discard-question-") + key);
        keys.key(key);
        EXPECT_TRUE(runMainLoopUntil([&] { return !shown.alert().isOpen(); }))
            << "the question was not answered";
        // Nothing was started: the file is as it was, and still listed.
        runMainLoopUntil([&] { return !shown.state().isLoading(); }, kDeadline);
        EXPECT_EQ(appText(), "changed\n");
        EXPECT_EQ(shown.state().files().size(), 1u);
        EXPECT_TRUE(shown.get_visible());
    }
}
