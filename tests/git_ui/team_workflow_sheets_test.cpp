// The pull and commit sheets over a team around a fresh Vite React app, opened from the
// toolbar's git control in a real window, signed in to a fake GitHub: what the user sees
// after "Pull Updates" and "Commit & Push", with the bytes of the user's files, the index,
// the stash and origin checked behind it; and a commit held up by a hook that never ends,
// which closing the sheet stops.
#include <gmock/gmock.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "../git/vite_team_fixture.h"
#include "git_ui/commit_sheet.h"
#include "git_ui/git_status_compact.h"
#include "git_ui/pull_preview_sheet.h"
#include "git_ui_fixture.h"
#include "platform/proc_stat.h"
#include "platform/text_split.h"
#include "sheet_test_support.h"

using namespace vantry;
using namespace vantry::test;
using testing::Eq;
namespace fs = std::filesystem;

namespace {

const std::string cssMine = replaced(appCss(), "height: 6em", "height: 4em");
const std::string readmeTeam = "# demo\nBuilt by the team.\n";

class TeamWorkflowSheetsTest : public GitUiTest {
  public:
    void SetUp() override {
        GitUiTest::SetUp();
        addViteApp(*this);
        settle(*manager);
    }

    void TearDown() override {
        control.reset();
        window.unset_child();
        GitUiTest::TearDown();
    }

    // The control, signed in, in a window of its own.
    GitStatusCompact& showControl() {
        control = std::make_unique<GitStatusCompact>(manager, openAccount(true), nullptr);
        window.set_default_size(600, 60);
        window.set_child(*control);
        window.present();
        EXPECT_TRUE(runMainLoopUntil([&] { return control->get_mapped(); }));
        return *control;
    }

    PullPreviewSheet* pullSheet() {
        return dynamic_cast<PullPreviewSheet*>(control->pullPreviewSheet());
    }
    CommitSheet* commitSheet() { return dynamic_cast<CommitSheet*>(control->commitSheet()); }

    // Opens the incoming-updates sheet from the sync button, once the control knows the
    // branch is behind, and waits for its preview.
    PullPreviewSheet& openPullSheet() {
        EXPECT_TRUE(
            settleUntil([](const GitManager& git) { return git.syncStatus().behind >= 1; }));
        click(control->syncButton());
        auto* sheet = pullSheet();
        EXPECT_NE(sheet, nullptr);
        EXPECT_TRUE(runMainLoopUntil([&] { return !sheet->isLoading() && sheet->get_mapped(); },
                                     kDeadline));
        return *sheet;
    }

    // Opens the commit sheet from the control's "Commit" button and waits for its list.
    CommitSheet& openCommitSheet() {
        EXPECT_TRUE(settleUntil([](const GitManager& git) { return git.hasUncommittedChanges(); }));
        EXPECT_TRUE(runMainLoopUntil([&] { return control->commitButton().get_visible(); }));
        click(control->commitButton());
        auto* sheet = commitSheet();
        EXPECT_NE(sheet, nullptr);
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return !sheet->isLoadingChanges() && sheet->get_mapped(); }, kDeadline));
        return *sheet;
    }

    int backups() { return static_cast<int>(nonEmptyLines(stashList()).size()); }

    Gtk::Window window;
    std::unique_ptr<GitStatusCompact> control;
};

// ---- "Pull Updates" ----

struct PullSituation {
    const char* name;
    std::function<void(TeamWorkflowSheetsTest&)> arrange;
    bool overlapExpected;    // the banner shows and the button is orange
    bool sheetCloses;        // else it stays, with its "Pull Failed" alert
    const char* alertTitle;  // the alert after the pull (the control's once the sheet
                             // closed); none when empty
    testing::Matcher<std::string> alertMessage;
    std::map<std::string, std::string> tree;  // the bytes of the user's files afterwards
    int backups;
    std::string originLog;
    // A file still shows both versions: the status control shows a conflict to settle.
    bool bothVersionsLeft = false;
};

std::ostream& operator<<(std::ostream& out, const PullSituation& situation) {
    return out << situation.name;
}

class PullSheetSituationTest : public TeamWorkflowSheetsTest,
                               public testing::WithParamInterface<PullSituation> {};

TEST_P(PullSheetSituationTest, EndsAsTheRowSays) {
    const auto& row = GetParam();
    row.arrange(*this);
    ASSERT_FALSE(HasFatalFailure());
    showControl();
    auto& sheet = openPullSheet();
    ASSERT_EQ(sheet.content(), PullPreviewRules::Content::preview);
    EXPECT_EQ(sheet.banner().get_visible(), row.overlapExpected);
    EXPECT_TRUE(sheet.pullButton().has_css_class(row.overlapExpected ? "vantry-pull-orange"
                                                                     : "vantry-pull-accent"));
    shoot(sheet, std::string("team-pull-") + row.name);

    press(sheet.pullButton());
    if (row.sheetCloses) {
        ASSERT_TRUE(runMainLoopUntil([&] { return pullSheet() == nullptr; }, kDeadline));
        if (*row.alertTitle) {
            ASSERT_TRUE(runMainLoopUntil([&] { return control->errorAlert().isOpen(); }));
            EXPECT_EQ(alertTitle(control->errorAlert()), row.alertTitle);
            EXPECT_THAT(alertMessage(control->errorAlert()), row.alertMessage);
            shoot(*control->errorAlert().dialog(), std::string("team-pull-alert-") + row.name);
        } else {
            EXPECT_FALSE(control->errorAlert().isOpen());
        }
    } else {
        ASSERT_TRUE(runMainLoopUntil([&] { return !sheet.isPulling(); }, kDeadline));
        ASSERT_TRUE(sheet.alert().isOpen());
        EXPECT_EQ(alertTitle(sheet.alert()), row.alertTitle);
        EXPECT_THAT(alertMessage(sheet.alert()), row.alertMessage);
        shoot(*sheet.alert().dialog(), std::string("team-pull-alert-") + row.name);
    }

    for (const auto& [path, bytes] : row.tree) EXPECT_EQ(readFile(mine() / path), bytes) << path;
    EXPECT_EQ(git(mine(), {"ls-files", "-u"}), "");
    EXPECT_EQ(backups(), row.backups) << stashList();
    EXPECT_EQ(originLog(), row.originLog);
    // Nothing half-merged is left; a file that still shows both versions is the status's
    // conflict to settle.
    ASSERT_TRUE(settleUntil([](const GitManager& git) { return !git.isOperationInProgress(); }));
    EXPECT_EQ(manager->hasConflicts(), row.bothVersionsLeft);
    EXPECT_TRUE(runMainLoopUntil([&] {
        return control->statusDot().has_css_class("vantry-git-red") == row.bothVersionsLeft;
    }));
}

const PullSituation pullSituations[] = {
    {.name = "UncommittedWorkElsewhere",
     .arrange =
         [](TeamWorkflowSheetsTest& t) {
             teamEdits(t, "README.md", "# demo\n", readmeTeam, "Describe the app");
             editIn(t.mine(), "src/App.css", "height: 6em", "height: 4em");
         },
     .overlapExpected = false,
     .sheetCloses = true,
     .alertTitle = "",
     .alertMessage = Eq(""),
     .tree = {{"src/App.css", cssMine}, {"README.md", readmeTeam}},
     .backups = 0,
     .originLog = "Describe the app\nvite app\nfirst\n"},
    {.name = "UncommittedWorkOnTheSameLines",
     .arrange =
         [](TeamWorkflowSheetsTest& t) {
             teamEdits(t, "src/App.css", "height: 6em", "height: 8em", "Taller logo");
             editIn(t.mine(), "src/App.css", "height: 6em", "height: 4em");
         },
     .overlapExpected = true,
     .sheetCloses = true,
     .alertTitle = "Updates Pulled",
     .alertMessage = testing::MatchesRegex(
         "The team's updates are in and your work is back, but you and the team changed the "
         "same lines in src/App\\.css\\. That file now shows both versions, between <<<<<<< "
         "and >>>>>>> lines: keep the right parts and remove those lines before you commit\\. A "
         "copy of your work is also kept in git's stash list, as \"Vantry backup before pull "
         "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\"\\."),
     .tree = {{"src/App.css",
               replaced(appCss(), "  height: 6em;\n",
                        "<<<<<<< Updated upstream\n  height: 8em;\n=======\n  height: 4em;\n"
                        ">>>>>>> Stashed changes\n")}},
     .backups = 1,
     .originLog = "Taller logo\nvite app\nfirst\n",
     .bothVersionsLeft = true},
    {.name = "ABinaryFileChangedByBoth",
     .arrange =
         [](TeamWorkflowSheetsTest& t) {
             const std::string logo = "\x89PNG\r\n\x1a\n" + std::string(4, '\0');
             writeFile(t.mine() / "public/logo.png", logo + "first");
             gitCommitAll(t.mine(), "Logo");
             git(t.mine(), {"push", "-q", "origin", "main"});
             git(t.team(), {"pull", "-q", "--ff-only", "origin", "main"});
             t.teamPushes(
                 [&](const fs::path& team) { writeFile(team / "public/logo.png", logo + "team"); },
                 "Team logo");
             writeFile(t.mine() / "public/logo.png", logo + "mine");
         },
     .overlapExpected = true,
     .sheetCloses = true,
     .alertTitle = "Updates Pulled",
     .alertMessage = testing::AllOf(
         testing::HasSubstr("public/logo.png: the team's version is in the project; yours is "
                            "only in the backup \"Vantry backup before pull "),
         testing::HasSubstr("To bring yours back, run git checkout "),
         testing::Not(testing::HasSubstr("<<<<<<<"))),
     .tree = {{"public/logo.png", "\x89PNG\r\n\x1a\n" + std::string(4, '\0') + "team"}},
     .backups = 1,
     .originLog = "Team logo\nLogo\nvite app\nfirst\n"},
    {.name = "AFileTheTeamAddsThatTheUserHasUntracked",
     .arrange =
         [](TeamWorkflowSheetsTest& t) {
             writeFile(t.mine() / "src/widgets/Banner.jsx", "mine\n");
             t.teamPushes(
                 [](const fs::path& team) { writeFile(team / "src/widgets/Banner.jsx", "team\n"); },
                 "Add a banner");
         },
     .overlapExpected = true,
     .sheetCloses = false,
     .alertTitle = "Pull Failed",
     .alertMessage = Eq("Nothing was pulled: the team's updates add src/widgets/Banner.jsx, and "
                        "you have a file of your own there that git does not track. Rename or "
                        "move yours (a copy outside the project keeps it), then pull again. Your "
                        "work is as it was."),
     .tree = {{"src/widgets/Banner.jsx", "mine\n"}},
     .backups = 0,
     .originLog = "Add a banner\nvite app\nfirst\n"},
    {.name = "CommittedWorkOnTheSameLines",
     .arrange =
         [](TeamWorkflowSheetsTest& t) {
             editIn(t.mine(), "src/App.css", "height: 6em", "height: 4em");
             commitTracked(t.mine(), "Smaller logo");
             teamEdits(t, "src/App.css", "height: 6em", "height: 8em", "Taller logo");
         },
     .overlapExpected = false,
     .sheetCloses = false,
     .alertTitle = "Pull Failed",
     .alertMessage =
         Eq("Nothing was changed: your commits and the team's both change "
            "src/App.css, so Vantry can't combine them. To combine them yourself, "
            "run git rebase --autostash origin/main in the terminal (Settings > Advanced Mode "
            "(Terminal)), keep the right parts of the file, then git add it and run "
            "git rebase --continue."),
     .tree = {{"src/App.css", cssMine}},
     .backups = 0,
     .originLog = "Taller logo\nvite app\nfirst\n"},
};

INSTANTIATE_TEST_SUITE_P(Situations, PullSheetSituationTest, testing::ValuesIn(pullSituations),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- "Commit & Push" ----

// The commit is made and the push refused: the sheet says both and lists what is left.
TEST_F(TeamWorkflowSheetsTest, ACommitWhosePushIsRefusedSaysSoAndListsWhatIsLeft) {
    teamEdits(*this, "README.md", "# demo\n", readmeTeam, "Describe the app");
    editIn(mine(), "src/App.css", "height: 6em", "height: 4em");
    showControl();
    auto& sheet = openCommitSheet();
    EXPECT_EQ(sheet.subtitle().get_text(), "2 files changed");
    ASSERT_TRUE(sheet.pushToggle().get_active());
    sheet.messageEditor().get_buffer()->set_text("Smaller logo");
    click(sheet.commitButton());
    ASSERT_TRUE(runMainLoopUntil([&] { return !sheet.isCommitting(); }, kDeadline));

    ASSERT_TRUE(sheet.alert().isOpen());
    EXPECT_EQ(alertTitle(sheet.alert()), "Error");
    EXPECT_EQ(alertMessage(sheet.alert()),
              "Your changes were committed but not pushed to GitHub: Someone else has pushed "
              "changes. Pull first, then try again.");
    ASSERT_TRUE(runMainLoopUntil([&] { return !sheet.isLoadingChanges(); }, kDeadline));
    EXPECT_EQ(sheet.subtitle().get_text(), "0 files changed");
    EXPECT_TRUE(sheet.emptyView().get_visible());
    EXPECT_EQ(sheet.commitMessage(), "Smaller logo");
    shoot(*sheet.alert().dialog(), "team-commit-push-refused-alert");
    EXPECT_EQ(git(mine(), {"log", "-1", "--format=%s"}), "Smaller logo\n");
    EXPECT_EQ(readFile(mine() / "src/App.css"), cssMine);
    EXPECT_EQ(originLog(), "Describe the app\nvite app\nfirst\n");
}

// After a pull that left both versions in a file, the control shows a conflict and the
// commit sheet's row says what the file holds instead of counting its lines as a change.
TEST_F(TeamWorkflowSheetsTest, AFileThatStillShowsBothVersionsIsNoOrdinaryChange) {
    teamEdits(*this, "src/App.css", "height: 6em", "height: 8em", "Taller logo");
    editIn(mine(), "src/App.css", "height: 6em", "height: 4em");
    editIn(mine(), "README.md", "# demo\n", readmeTeam);
    showControl();
    ASSERT_EQ(describe(pull()), "pulled with overlaps: src/App.css");
    auto& sheet = openCommitSheet();
    EXPECT_TRUE(
        runMainLoopUntil([&] { return control->statusDot().has_css_class("vantry-git-red"); }));
    // README.md, the installed packages (untracked) and src/App.css, by path.
    ASSERT_TRUE(runMainLoopUntil([&] { return sheet.fileList().boundRows().size() == 3; }));
    auto rows = sheet.fileList().boundRows();
    EXPECT_EQ(rows[0]->pathLabel().get_text(), "README.md");
    EXPECT_EQ(rows[0]->addedLabel().get_text(), "+1");
    EXPECT_EQ(rows[2]->pathLabel().get_text(), "src/App.css");
    EXPECT_FALSE(rows[2]->addedLabel().get_visible());
    EXPECT_TRUE(rows[2]->removedLabel().get_visible());
    EXPECT_EQ(rows[2]->removedLabel().get_text(), "Still shows both versions");
    shoot(sheet, "team-commit-both-versions");
}

// A pre-commit hook that never ends holds the commit, and the discard asked for meanwhile
// waits behind it; cancelling the sheet ends the hook at once and the discard then runs,
// long before the ten-minute limit on the commit would have.
TEST_F(TeamWorkflowSheetsTest, CancellingTheSheetEndsAHungHookAndWhatWaitsBehindItRuns) {
    const fs::path pidFile = temp / "hook.pid";
    writeFile(mine() / ".git/hooks/pre-commit",
              "#!/bin/sh\necho $$ > '" + pidFile.string() + "'\nexec sleep 100000\n");
    fs::permissions(mine() / ".git/hooks/pre-commit", fs::perms::owner_all);
    editIn(mine(), "src/App.css", "height: 6em", "height: 4em");
    editIn(mine(), "README.md", "# demo\n", readmeTeam);
    const std::string head = gitHead(mine());
    showControl();
    auto& sheet = openCommitSheet();
    sheet.pushToggle().set_active(false);
    sheet.messageEditor().get_buffer()->set_text("Held by a hook");
    click(sheet.commitButton());

    pid_t hook = 0;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            const std::string text = fs::exists(pidFile) ? readFile(pidFile) : "";
            hook = text.empty() ? 0 : std::stoi(text);
            return hook > 0;
        },
        kDeadline));
    std::optional<GitOperationResult> discarded;
    manager->discardChanges("README.md",
                            [&](GitOperationResult result) { discarded = std::move(result); });
    EXPECT_FALSE(discarded.has_value());
    const auto hookRunning = [&] {
        const auto stat = ProcStat::read(hook);
        return stat && stat->isLive();
    };
    EXPECT_TRUE(hookRunning());
    // Should the sheet fail to end it, the test does, so that nothing of it outlives the test.
    const auto hookGroup = ::getpgid(hook);
    struct OnExit {
        std::function<void()> run;
        ~OnExit() { run(); }
    } endHook{[&] {
        if (hookRunning()) ::kill(-hookGroup, SIGKILL);
    }};

    click(sheet.cancelButton());
    EXPECT_EQ(commitSheet(), nullptr);
    EXPECT_TRUE(runMainLoopUntil([&] { return !hookRunning(); }, kDeadline))
        << "the hook still runs after the sheet was cancelled";
    ASSERT_TRUE(runMainLoopUntil([&] { return discarded.has_value(); }, kDeadline));
    EXPECT_EQ(describe(*discarded), "success: Changes discarded");
    EXPECT_EQ(readFile(mine() / "README.md"), "# demo\n");
    EXPECT_FALSE(manager->isOperationInProgress());
    // Nothing was committed, and the work that was not discarded is as it was.
    EXPECT_EQ(gitHead(mine()), head);
    EXPECT_EQ(readFile(mine() / "src/App.css"), cssMine);
    EXPECT_FALSE(fs::exists(mine() / ".git/index.lock"));
}

}  // namespace
