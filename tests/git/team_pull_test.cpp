// Pulls of a team's work through the git manager, and what the incoming list shows: the
// user's uncommitted work kept aside and put back, work that overlaps the team's, committed
// work that conflicts, and origins that refuse (see team_situations.h for what each row
// checks). A new situation is one more row.
#include "team_situations.h"

using namespace vantry;
using namespace vantry::test;
using testing::Eq;

namespace {

const Situation situations[] = {
    {.name = "UncommittedWorkElsewhereIsKeptAsidePulledOverAndPutBack",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.teamEdits("README.md", "# demo\n", readmeTeam, "Describe the app");
             t.edit("src/App.css", "height: 6em", "height: 4em");
             writeFile(t.mine() / "src/Hello.tsx", "export const Hello = 1\n");
             git(t.mine(), {"add", "src/Hello.tsx"});
             t.packageInodeBefore = TeamWorkflowTest::inodeOf(t.mine() / t.installedPackage);
         },
     .act = pull,
     .shown = Eq("success: Pulled successfully"),
     .tree = {{"src/App.css", cssMine},
              {"README.md", readmeTeam},
              {"src/Hello.tsx", "export const Hello = 1\n"},
              {ViteTeamTest::installedPackage, "module.exports = 'react';\n"}},
     .backups = 0,
     .originLog = "Describe the app\n" + appLog,
     .alsoCheck =
         [](TeamWorkflowTest& t) {
             EXPECT_EQ(gitHead(t.mine()), gitHead(t.team()));
             // The installed packages were never moved aside and back.
             EXPECT_EQ(TeamWorkflowTest::inodeOf(t.mine() / t.installedPackage),
                       t.packageInodeBefore);
             EXPECT_EQ(t.manager->lastOperationMessage(), "Pulled from GitHub");
         }},
    {.name = "UncommittedWorkOnOtherLinesOfAnIncomingFileIsMergedIn",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.teamEdits("src/App.css", "height: 6em", "height: 8em", "Taller logo");
             t.edit("src/App.css", "color: #888", "color: #555");
         },
     .act = pull,
     .shown = Eq("success: Pulled successfully"),
     .tree = {{"src/App.css", replaced(cssTeam, "color: #888", "color: #555")}},
     .backups = 0,
     .originLog = "Taller logo\n" + appLog},
    {.name = "UncommittedWorkOnTheSameLinesComesBackBesideTheTeamsAndThePullIsDone",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.sameLineChangedByBoth();
             t.edit("README.md", "# demo\n", readmeMine);
         },
     .act = pull,
     .shown = Eq("pulled with overlaps: src/App.css"),
     .tree = {{"src/App.css", cssBoth}, {"README.md", readmeMine}},
     .backups = 1,
     .originLog = "Taller logo\n" + appLog,
     .alsoCheck =
         [](TeamWorkflowTest& t) {
             EXPECT_EQ(gitHead(t.mine()), gitHead(t.team()));
             EXPECT_EQ(t.manager->lastOperationMessage(), "Pulled from GitHub");
             GitTeamTest::settle(*t.manager);
             EXPECT_FALSE(t.manager->hasConflicts());
             EXPECT_EQ(t.manager->syncStatus().behind, 0);
         }},
    {.name = "AfterOverlapsALaterPullIsNotHeldUp",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.overlapsPulled();
             t.teamEdits("README.md", "# demo\n", readmeTeam, "Describe the app");
         },
     .act = pull,
     .shown = Eq("success: Pulled successfully"),
     .tree = {{"src/App.css", cssBoth}, {"README.md", readmeTeam}},
     .backups = 1,
     .originLog = "Describe the app\nTaller logo\n" + appLog},
    {.name = "AfterOverlapsTheCommitsMadeBeforeArePushedWithoutTheMarkers",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.edit("index.html", "lang=\"en\"", "lang=\"fr\"");
             t.commitTracked("French page");
             t.overlapsPulled();
         },
     .act = push,
     .shown = Eq("success: Pushed successfully"),
     .tree = {{"src/App.css", cssBoth}},
     .backups = 1,
     .originLog = "French page\nTaller logo\n" + appLog,
     .alsoCheck = [](TeamWorkflowTest& t) { EXPECT_EQ(t.originFile("src/App.css"), cssTeam); }},
    {.name = "CommittedWorkThatConflictsChangesNothingAndNamesTheFiles",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.committedWorkConflicts();
             t.edit("README.md", "# demo\n", readmeMine);
         },
     .act = pull,
     .shown = Eq("conflict: src/App.css"),
     .tree = {{"src/App.css", cssMine}, {"README.md", readmeMine}},
     .backups = 0,
     .originLog = "Taller logo\n" + appLog,
     .alsoCheck =
         [](TeamWorkflowTest& t) {
             nothingChanged(t);
             EXPECT_FALSE(t.rebaseInProgress());
             EXPECT_EQ(git(t.mine(), {"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
         }},
    stoppedInTheTerminal("APullDuringAStoppedRebaseIsRefused", "rebase", pull, "pulled", "pull"),

    {.name = "TheIncomingListHoldsTheTeamsChangesNotTheUsersOwnCommits",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.edit("src/App.css", "height: 6em", "height: 4em");
             t.commitTracked("Smaller logo");
             t.teamEdits("README.md", "# demo\n", readmeTeam, "Describe the app");
             t.edit("README.md", "# demo\n", readmeMine);
         },
     .act = [](TeamWorkflowTest& t) { return t.describePreview(); },
     .shown = Eq("behind 1: M README.md (local)"),
     .tree = {{"src/App.css", cssMine}, {"README.md", readmeMine}},
     .backups = 0,
     .originLog = "Describe the app\n" + appLog},

    {.name = "AnHttpOriginForbiddingThePullAsksForASignIn",
     .arrange = [](TeamWorkflowTest& t) { t.originOverHttp(403); },
     .act = pull,
     .shown = Eq("authRequired"),
     .tree = {},
     .backups = 0,
     .originLog = appLog},
    {.name = "UncommittedWorkIsPutBackWhenThePullIsRefused",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.originOverHttp(403);
             t.edit("src/App.css", "height: 6em", "height: 4em");
         },
     .act = pull,
     .shown = Eq("authRequired"),
     .tree = {{"src/App.css", cssMine}},
     .backups = 0,
     .originLog = appLog},
};

TEST_P(TeamSituationTest, EndsAsTheRowSays) { endsAsTheRowSays(); }

INSTANTIATE_TEST_SUITE_P(Situations, TeamSituationTest, testing::ValuesIn(situations),
                         situationName);

}  // namespace
