// The incoming-updates sheet over real git: a bare origin, the user's clone and a team
// clone that pushes; the preview, the pull, and the backup of overlapping work.
#include "git_ui/pull_preview_sheet.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../git/git_team_fixture.h"
#include "git_rules/symbol_icons.h"
#include "sheet_test_support.h"

using namespace vantry;
using namespace vantry::test;

namespace {

class PullPreviewSheetTest : public GitTeamTest {
  protected:
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override {
        GitTeamTest::SetUp();
        parent.set_default_size(400, 300);
        parent.present();
    }

    void TearDown() override {
        sheet.reset();
        parent.hide();
    }

    // Presents a new sheet over the manager and waits for its preview.
    // A sheet over a project folder shows that it is loading until the preview is built.
    PullPreviewSheet& open(std::weak_ptr<GitManager> over, bool hasProject = true) {
        sheet = std::make_unique<PullPreviewSheet>(&parent, std::move(over));
        sheet->setOnDismissed([this] { dismissed = true; });
        if (hasProject) {
            EXPECT_EQ(sheet->content(), PullPreviewRules::Content::loading);
            EXPECT_EQ(sheet->subtitleLabel().get_text(), "Checking for updates...");
        }
        sheet->present();
        EXPECT_TRUE(runMainLoopUntil([&] { return !sheet->isLoading() && sheet->get_mapped(); },
                                     kDeadline));
        return *sheet;
    }
    PullPreviewSheet& open() { return open(manager); }

    // Presses "Pull Updates" and waits for the pull's answer.
    void pullFromTheSheet() {
        press(sheet->pullButton());
        EXPECT_TRUE(sheet->isPulling());
        EXPECT_FALSE(sheet->pullButton().get_sensitive());
        EXPECT_EQ(sheet->pullButtonLabel().get_text(), "Pulling...");
        EXPECT_TRUE(sheet->pullButton().has_css_class("vantry-pull-gray"));
        // Closing stays possible while the pull runs.
        EXPECT_TRUE(sheet->cancelButton().get_sensitive());
        EXPECT_TRUE(sheet->closeButton().get_sensitive());
        shoot(*sheet, "pull_sheet_pulling");
        EXPECT_TRUE(runMainLoopUntil([&] { return !sheet->isPulling(); }, kDeadline));
    }

    std::string alertMessage() {
        return sheet->alert().dialog()->property_secondary_text().get_value();
    }

    // The team changes the second line of src/App.tsx; the user changes the line given.
    void overlappingWork(const std::string& myFile) {
        teamPushes(
            [](const fs::path& folder) {
                writeFile(folder / "src/App.tsx", "one\nTEAM\nthree\nfour\nfive\n");
            },
            "Team edit");
        writeFile(mine() / "src/App.tsx", myFile);
        settle(*manager);
    }

    Gtk::Window parent;
    std::unique_ptr<PullPreviewSheet> sheet;
    bool dismissed = false;
};

TEST_F(PullPreviewSheetTest, ShowsTheTeamsPushesThenPullsThem) {
    teamPushes(
        [](const fs::path& folder) {
            writeFile(folder / "src/App.tsx", "one\ntwo\nthree\nfour\nfive\nsix\n");
        },
        "Add a sixth line", "ada Lovelace");
    teamPushes([](const fs::path& folder) { writeFile(folder / "notes.md", "hello\n"); },
               "Notes | with a bar", "Grace Hopper");
    settle(*manager);
    open();

    ASSERT_EQ(sheet->content(), PullPreviewRules::Content::preview);
    EXPECT_EQ(sheet->subtitleLabel().get_text(), "2 updates from the team");
    EXPECT_FALSE(sheet->banner().get_visible());
    EXPECT_TRUE(sheet->pullButton().has_css_class("vantry-pull-accent"));
    EXPECT_EQ(sheet->pullButtonLabel().get_text(), "Pull Updates");
    EXPECT_TRUE(sheet->commitsSection().get_visible());
    EXPECT_EQ(sheet->commitCountLabel().get_text(), "2");
    EXPECT_EQ(sheet->fileCountLabel().get_text(), "2");

    // The commits, oldest first, and the files, each as its row draws it.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return sheet->commitList().boundRows().size() == 2 &&
               sheet->fileList().boundRows().size() == 2;
    }));
    auto commits = sheet->commitList().boundRows();
    EXPECT_EQ(commits[0]->messageLabel().get_text(), "Add a sixth line");
    EXPECT_EQ(commits[0]->authorLabel().get_text(), "ada Lovelace");
    EXPECT_EQ(commits[0]->initialLabel().get_text(), "A");
    EXPECT_EQ(commits[0]->hashLabel().get_text().raw(), sheet->preview()->commits[0].shortHash);
    EXPECT_FALSE(commits[0]->timeLabel().get_text().empty());
    EXPECT_TRUE(commits[0]->hasDivider());
    EXPECT_EQ(commits[1]->messageLabel().get_text(), "Notes | with a bar");
    EXPECT_EQ(commits[1]->initialLabel().get_text(), "G");
    EXPECT_FALSE(commits[1]->hasDivider());
    auto files = sheet->fileList().boundRows();
    EXPECT_EQ(files[0]->nameLabel().get_text(), "notes.md");
    EXPECT_FALSE(files[0]->folderLabel().get_visible());
    EXPECT_EQ(files[0]->statusLabel().get_text(), "New");
    EXPECT_TRUE(files[0]->statusLabel().has_css_class("vantry-git-green"));
    EXPECT_EQ(files[0]->statusIcon().get_icon_name().raw(),
              SymbolIcons::iconName("plus.circle.fill"));
    EXPECT_EQ(files[1]->nameLabel().get_text(), "App.tsx");
    EXPECT_EQ(files[1]->folderLabel().get_text(), "src");
    EXPECT_EQ(files[1]->statusLabel().get_text(), "Modified");
    EXPECT_FALSE(files[1]->localChangeBadge().get_visible());
    EXPECT_FALSE(files[1]->hasDivider());
    shoot(*sheet, "pull_sheet_preview");

    // A successful pull closes the sheet without an alert, and the team's work is here.
    pullFromTheSheet();
    EXPECT_TRUE(dismissed);
    EXPECT_FALSE(sheet->alert().isOpen());
    EXPECT_EQ(readFile(mine() / "notes.md"), "hello\n");
    EXPECT_EQ(stashList(), "");
}

TEST_F(PullPreviewSheetTest, OverlappingWorkIsKeptAndPutBackAfterThePull) {
    // The user changed another line of the file the team changed: a warning, an orange
    // button, and after the pull both changes are in the file.
    overlappingWork("one\ntwo\nthree\nfour\nMINE\n");
    open();
    ASSERT_EQ(sheet->content(), PullPreviewRules::Content::preview);
    EXPECT_EQ(sheet->subtitleLabel().get_text(), "1 update from the team");
    EXPECT_TRUE(sheet->banner().get_visible());
    EXPECT_EQ(sheet->bannerLabel().get_text(), "1 file you changed was also changed by the team");
    EXPECT_TRUE(sheet->pullButton().has_css_class("vantry-pull-orange"));
    ASSERT_TRUE(runMainLoopUntil([&] { return sheet->fileList().boundRows().size() == 1; }));
    auto* row = sheet->fileList().boundRows().at(0);
    EXPECT_TRUE(row->localChangeBadge().get_visible());
    EXPECT_TRUE(row->content().has_css_class("vantry-local-change"));
    EXPECT_TRUE(row->statusLabel().has_css_class("vantry-git-blue"));
    shoot(*sheet, "pull_sheet_conflict_warning");

    pullFromTheSheet();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(readFile(mine() / "src/App.tsx"), "one\nTEAM\nthree\nfour\nMINE\n");
    EXPECT_EQ(stashList(), "");
}

// Work put back over the very lines the team changed: the pull is done, so the sheet closes
// and hands its presenter the alert that names the file; nothing is left half-merged.
TEST_F(PullPreviewSheetTest, WorkPutBackOverTheTeamsLinesClosesTheSheetWithANotice) {
    overlappingWork("one\nMINE\nthree\nfour\nfive\n");
    open();
    ASSERT_TRUE(sheet->banner().get_visible());
    std::optional<PullPreviewRules::Notice> notice;
    sheet->setOnNotice([&](const PullPreviewRules::Notice& shown) { notice = shown; });

    pullFromTheSheet();
    EXPECT_TRUE(dismissed);
    EXPECT_FALSE(sheet->alert().isOpen()) << "no \"Pull Failed\"";
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->title, "Updates Pulled");
    EXPECT_NE(notice->message.find("same lines in src/App.tsx."), std::string::npos)
        << notice->message;
    EXPECT_NE(git(mine(), {"log", "--format=%s"}).find("Team edit"), std::string::npos);
    const std::string file = readFile(mine() / "src/App.tsx");
    EXPECT_NE(file.find("MINE"), std::string::npos) << file;
    EXPECT_NE(file.find("TEAM"), std::string::npos) << file;
    EXPECT_EQ(git(mine(), {"ls-files", "-u"}), "");
    EXPECT_NE(stashList().find("Vantry backup before pull"), std::string::npos);
}

TEST_F(PullPreviewSheetTest, UpToDateUnavailableAndRefusedPulls) {
    // Nothing incoming: "You're up to date", no subtitle; "Done" closes.
    open();
    EXPECT_EQ(sheet->content(), PullPreviewRules::Content::upToDate);
    EXPECT_FALSE(sheet->subtitleLabel().get_visible());
    shoot(*sheet, "pull_sheet_up_to_date");
    press(sheet->doneButton());
    EXPECT_TRUE(dismissed);

    // A manager without a project folder, and one that is gone: "Couldn't check for
    // updates", again after "Try Again".
    auto noProject = std::make_shared<GitManager>();
    for (std::weak_ptr<GitManager> over :
         {std::weak_ptr<GitManager>(noProject), std::weak_ptr<GitManager>()}) {
        open(over, false);
        EXPECT_EQ(sheet->content(), PullPreviewRules::Content::unavailable);
        EXPECT_FALSE(sheet->subtitleLabel().get_visible());
        press(sheet->tryAgainButton());
        EXPECT_EQ(sheet->content(), PullPreviewRules::Content::unavailable);
    }
    shoot(*sheet, "pull_sheet_unavailable");

    // A pull refused for want of a sign-in asks for one in the alert.
    teamPushes([](const fs::path& folder) { writeFile(folder / "b.txt", "b\n"); }, "Add b");
    settle(*manager);
    open();
    ASSERT_EQ(sheet->content(), PullPreviewRules::Content::preview);
    signedIn = false;
    press(sheet->pullButton());
    ASSERT_TRUE(sheet->alert().isOpen());
    EXPECT_EQ(alertMessage(), "Please connect to GitHub first");
    EXPECT_FALSE(sheet->isPulling());
    shoot(*sheet->alert().dialog(), "pull_sheet_failed_alert");
    sheet->alert().choose("OK");
    // Once read, the sheet looks at the repository again, as it now is: the updates still
    // wait, and the pull is offered on what is there.
    EXPECT_TRUE(sheet->isLoading());
    ASSERT_TRUE(runMainLoopUntil([&] { return !sheet->isLoading(); }, kDeadline));
    ASSERT_EQ(sheet->content(), PullPreviewRules::Content::preview);

    // A sheet closed while its pull runs is not reached by the pull's answer, and the pull
    // still happens.
    signedIn = true;
    dismissed = false;
    press(sheet->pullButton());
    press(sheet->cancelButton());
    EXPECT_TRUE(dismissed);
    sheet.reset();
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return std::filesystem::exists(mine() / "b.txt") && !manager->isOperationInProgress();
        },
        kDeadline));
}

}  // namespace
