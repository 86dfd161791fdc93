// Commits and pushes of the user's work through the git manager: refused while work is
// unfinished or files show both versions, a message of any size, and pushes that origin
// refuses, judged from what git says (see team_situations.h for what each row checks). A new
// situation is one more row.
#include "team_situations.h"

using namespace vantry;
using namespace vantry::test;
using testing::AllOf;
using testing::EndsWith;
using testing::Eq;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

// Sets out, one row at a time, how commits and pushes end when the user's clone or origin is in an
// awkward state. A row's arrange brings the clones and origin into that state, act runs the
// operation and returns its outcome as text, and the remaining fields say what must hold
// afterwards: the text shown, files on disk, backups and origin's history. originLog lists
// subjects newest first, so a row that expects no subject of the user's there also says that
// nothing of theirs was pushed. The test at the end runs once for each row.
const Situation situations[] = {
    {.name = "ACommitWhileFilesShowBothVersionsIsRefused",
     .arrange = [](TeamWorkflowTest& t) { t.overlapsPulled(); },
     .act = commitMine,
     .shown = Eq(bothVersionsRefusal),
     .tree = {{"src/App.css", cssBoth}},
     .backups = 1,
     .originLog = "Taller logo\n" + appLog,
     .alsoCheck = nothingChanged},
    {.name = "CommitAndPushWhileFilesShowBothVersionsPushesNothing",
     .arrange = [](TeamWorkflowTest& t) { t.overlapsPulled(); },
     .act = [](TeamWorkflowTest& t) { return t.commitAndPush("Mine"); },
     .shown = Eq(bothVersionsRefusal),
     .tree = {{"src/App.css", cssBoth}},
     .backups = 1,
     .originLog = "Taller logo\n" + appLog,
     .alsoCheck = [](TeamWorkflowTest& t) { EXPECT_EQ(t.originFile("src/App.css"), cssTeam); }},
    {.name = "OnceTheRightPartsAreKeptTheCommitAndPushGoThrough",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.overlapsPulled();
             // Writing the whole file anew removes the markers, which is all it takes for the
             // commit to be let through. The backup of the earlier pull stays: the row still
             // expects one.
             writeFile(t.mine() / "src/App.css", cssMine);
         },
     .act = [](TeamWorkflowTest& t) { return t.commitAndPush("Keep the smaller logo"); },
     .shown = Eq("success: Pushed successfully"),
     .tree = {{"src/App.css", cssMine}},
     .backups = 1,
     .originLog = "Keep the smaller logo\nTaller logo\n" + appLog,
     .alsoCheck = [](TeamWorkflowTest& t) { EXPECT_EQ(t.originFile("src/App.css"), cssMine); }},
    stoppedInTheTerminal("ACommitDuringAStoppedRebaseIsRefused", "rebase", commitMine, "committed",
                         "commit"),
    stoppedInTheTerminal("ACommitDuringAStoppedMergeIsRefused", "merge", commitMine, "committed",
                         "commit"),
    {.name = "ACommitWithConflictsLeftInTheIndexIsRefused",
     .arrange =
         [](TeamWorkflowTest& t) {
             // Put back by hand in the terminal, the way an earlier Vantry left it.
             t.sameLineChangedByBoth();
             // Stashed under the user's own words, this entry is not one of Vantry's backups,
             // which is why the row expects 0 of them although a stash exists.
             git(t.mine(), {"stash", "push", "-q", "-m", "by hand"});
             // The stash has left the tracked files clean and the user has no commits, so this
             // pull simply moves main forward to the team's commit.
             git(t.mine(), {"pull", "-q", "--rebase", "origin", "main"});
             // Putting the work back meets the team's change on the same line. Git writes both
             // versions into src/App.css, records it as unmerged in the index, and keeps the
             // stash, since pop drops an entry only when it applies without conflict.
             git(t.mine(), {"stash", "pop"}, true);
         },
     .act = commitMine,
     .shown = Eq("error: Nothing was committed: src/App.css still has conflicts. Keep the "
                 "right parts of the file, mark it resolved with git add in the terminal "
                 "(Settings > Advanced Mode (Terminal)), then commit again."),
     .tree = {{"src/App.css", cssBoth}},
     .backups = 0,
     .originLog = "Taller logo\n" + appLog,
     .alsoCheck =
         [](TeamWorkflowTest& t) {
             nothingChanged(t);
             // The user's stash is the one complete copy of their version, so the refused commit
             // must leave it in place.
             EXPECT_EQ(git(t.mine(), {"stash", "list", "--format=%s"}), "On main: by hand\n");
         },
     .unmerged = "src/App.css\n"},
    {.name = "AMessageOfAMegabyteIsCommittedWhole",
     .arrange = [](TeamWorkflowTest& t) { t.edit("README.md", "# demo\n", readmeMine); },
     .act =
         [](TeamWorkflowTest& t) {
             std::string message = "A long story\n\n";
             // Lines are added until the message reaches 1 << 20, that is 1,048,576 bytes. That is
             // far beyond the 128 KiB Linux allows for one command line argument, so a message
             // handed over as an argument would not get through.
             for (int line = 0; message.size() < (1u << 20); ++line)
                 message += "Line " + std::to_string(line) + " of the long story.\n";
             const std::string shown = describe(t.commit(message));
             // The message ends in a newline of its own and git log adds another after the entry,
             // hence the extra one expected here.
             EXPECT_EQ(git(t.mine(), {"log", "-1", "--format=%B"}), message + "\n");
             return shown;
         },
     .shown = Eq("success: Changes committed successfully"),
     .tree = {{"README.md", readmeMine}},
     .backups = 0,
     .originLog = appLog},

    {.name = "ARejectedPushToARepositoryNamedWithDigitsIsNoSignInProblem",
     .arrange =
         [](TeamWorkflowTest& t) {
             // The repository is app-2401: its name is in every line git prints about it.
             fs::rename(t.origin(), t.temp / "app-2401.git");
             // The link at the old path keeps origin reachable for the fixture's checks after the
             // move.
             fs::create_directory_symlink(t.temp / "app-2401.git", t.origin());
             // Both clones use the real path, so git's messages carry app-2401. Its last three
             // digits are also the HTTP status for a missing sign-in: a search of the text for 401
             // would take this rejection for one.
             for (const auto& clone : {t.mine(), t.team()})
                 git(clone, {"remote", "set-url", "origin", (t.temp / "app-2401.git").string()});
             // The team's commit gets to origin first, so the user's commit below does not build
             // on it and the push is rejected.
             t.teamEdits("README.md", "# demo\n", readmeTeam, "Describe the app");
             t.edit("src/App.css", "height: 6em", "height: 4em");
             t.commitTracked("Smaller logo");
         },
     .act = push,
     .shown = Eq(pushRejected),
     .tree = {{"src/App.css", cssMine}},
     .backups = 0,
     .originLog = "Describe the app\n" + appLog},
    {.name = "AnOriginThatIsGoneShowsGitsWholeFirstLines",
     .arrange =
         [](TeamWorkflowTest& t) {
             // Only the user's clone is pointed at the missing path; the real origin stays where
             // it is for the check of its log. Of git's answer the row expects the lines before
             // the first blank one, without their "fatal: ".
             git(t.mine(),
                 {"remote", "set-url", "origin", (t.temp / "gone/app-2401.git").string()});
         },
     .act = push,
     .shown = AllOf(StartsWith("error: '"),
                    EndsWith("/gone/app-2401.git' does not appear to be a git repository\n"
                             "Could not read from remote repository.")),
     .tree = {},
     .backups = 0,
     .originLog = appLog},
    {.name = "ADetachedHeadPushShowsGitsWholeFirstLines",
     .arrange =
         [](TeamWorkflowTest& t) {
             // With no branch checked out, git can't tell which branch of origin the push is meant
             // for.
             git(t.mine(), {"checkout", "-q", "--detach"});
             t.edit("README.md", "# demo\n", readmeMine);
             t.commitTracked("Detached notes");
             // A refresh already under way may have looked before the checkout.
             for (int tries = 0; tries < 10 && t.manager->currentBranch() != "HEAD"; ++tries)
                 GitTeamTest::settle(*t.manager);
             // If the manager still held main here, the row would try an ordinary push instead.
             ASSERT_EQ(t.manager->currentBranch(), "HEAD");
         },
     .act = push,
     .shown = AllOf(StartsWith("error: The destination you provided is not a full refname "
                               "(i.e.,\nstarting with \"refs/\")."),
                    Not(HasSubstr("\n\n"))),
     .tree = {},
     .backups = 0,
     .originLog = appLog},
    {.name = "AnHttpOriginRefusingTheSignInAsksForIt",
     .arrange = [](TeamWorkflowTest& t) { t.originOverHttp(401); },
     .act = push,
     .shown = Eq("authRequired"),
     .tree = {},
     .backups = 0,
     .originLog = appLog},
    {.name = "AnHttpOriginRefusingTheGivenCredentialsAsksForASignIn",
     .arrange = [](TeamWorkflowTest& t) { t.originOverHttp(401, "ada:wrong"); },
     .act = push,
     .shown = Eq("authRequired"),
     .tree = {},
     .backups = 0,
     .originLog = appLog},
    {.name = "AnHttpOriginWithoutTheRepositoryIsNoSignInProblem",
     .arrange = [](TeamWorkflowTest& t) { t.originOverHttp(404); },
     .act = push,
     .shown = AllOf(StartsWith("error: "), HasSubstr("repository 'http://127.0.0.1:"),
                    EndsWith("/acme/app-2401.git/' not found")),
     .tree = {},
     .backups = 0,
     .originLog = appLog},
    // A hook of the server (or a protected branch, which GitHub refuses the same way) is no
    // sign of the team's commits: its reason is shown.
    {.name = "APushTheServerRefusesShowsItsReasonAfterTheCommit",
     .arrange =
         [](TeamWorkflowTest& t) {
             // Git runs pre-receive before it updates any branch, and an exit status other than 0
             // turns the whole push away. The commit is already made by then, so the message has
             // to tell of both.
             const fs::path hook = t.origin() / "hooks/pre-receive";
             // What the hook writes to its error output travels back to the user's git. The row
             // expects it in the message without the leading "error: ".
             writeFile(hook,
                       "#!/bin/sh\necho 'error: pushes to main are closed today' >&2\n"
                       "exit 1\n");
             // Git skips a hook that is not executable, and the push would then go through.
             fs::permissions(hook, fs::perms::owner_all);
             t.edit("README.md", "# demo\n", readmeMine);
         },
     .act = [](TeamWorkflowTest& t) { return t.commitAndPush("Mine"); },
     .shown = Eq("error: Your changes were committed but not pushed to GitHub: The server "
                 "refused the push (pre-receive hook declined). It said: pushes to main are "
                 "closed today"),
     .tree = {{"README.md", readmeMine}},
     .backups = 0,
     .originLog = appLog},
    // Before the first status refresh has told the manager the branch.
    {.name = "APushWithTheBranchNotYetKnownPushesTheBranchCheckedOut",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.edit("README.md", "# demo\n", readmeMine);
             t.commitTracked("Mine");
         },
     .act =
         [](TeamWorkflowTest& t) {
             // Calls the operation itself, since the manager may have learned the branch by now.
             // That the right branch was pushed shows in origin's log, where "Mine" must be on
             // top.
             return describe(
                 GitOperations::push(t.mine().string(), "", {}, [] { return true; }).result);
         },
     .shown = Eq("success: Pushed successfully"),
     .tree = {{"README.md", readmeMine}},
     .backups = 0,
     .originLog = "Mine\n" + appLog},
};

// The steps and checks are the fixture's; the row comes in as the test's parameter.
TEST_P(TeamSituationTest, EndsAsTheRowSays) { endsAsTheRowSays(); }

// The rows' names end up in the names of the tests, so a new one must be unique in the table and
// made of letters and digits, as gtest asks.
INSTANTIATE_TEST_SUITE_P(Situations, TeamSituationTest, testing::ValuesIn(situations),
                         situationName);

}  // namespace
