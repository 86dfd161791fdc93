// Pulls of a team's work through the git manager, and what the incoming list shows: the
// user's uncommitted work kept aside and put back, work that overlaps the team's, committed
// work that conflicts, and origins that refuse (see team_situations.h for what each row
// checks). A new situation is one more row.
#include "team_situations.h"

using namespace vantry;
using namespace vantry::test;
using testing::Eq;

namespace {

// Runs pulls from states a user can really be in and checks what is left of their work. Each row
// arranges the user's clone, the teammate's clone and origin, lets act pull (or preview, push or
// commit), and compares the outcome, the files, the backups and origin's log. Two things decide
// most outcomes: whether the user has commits of their own, which makes the pull a rebase instead
// of a fast-forward, and whether their uncommitted work touches the lines the team changed. The
// helpers before the table build states that several rows share.
inline const std::string secret = "export const apiKey = 'sk-local-only'\n";

// A file with CRLF line endings committed before .gitattributes asked git to keep text
// files with LF: git reports it changed ever after, though its bytes are the committed ones.
void crlfFileUnderATextRule(TeamWorkflowTest& t, bool pushed) {
    // Committed while no rule applies, so the stored file keeps its CRLF endings.
    writeFile(t.mine() / "win.txt", "one\r\ntwo\r\n");
    git(t.mine(), {"add", "win.txt"});
    git(t.mine(), {"commit", "-q", "-m", "Windows notes"});
    // From here on git turns the endings of win.txt into LF before comparing. The result differs
    // from the stored file, so the file counts as changed although nobody touched it.
    writeFile(t.mine() / ".gitattributes", "*.txt text\n");
    git(t.mine(), {"add", ".gitattributes"});
    git(t.mine(), {"commit", "-q", "-m", "Text files"});
    // Written again, so that git reads the file instead of trusting the index's stat.
    writeFile(t.mine() / "win.txt", "one\r\ntwo\r\n");
    // Pushed, the two commits are shared and the later pull is a fast-forward. Not pushed, they
    // are the user's own and the pull has to rebase them, which git refuses to start while a
    // tracked file counts as changed.
    if (pushed) {
        git(t.mine(), {"push", "-q", "origin", "main"});
        git(t.team(), {"pull", "-q", "--ff-only", "origin", "main"});
    }
    // (git's warning about the file's line endings would join what the checks read.)
    git(t.mine(), {"config", "core.safecrlf", "false"});
    // Makes sure the state was reached: win.txt is reported as modified before the user has edited
    // anything.
    ASSERT_EQ(t.status(), " M win.txt\n?? node_modules/\n");
    // The teammate commits the one file: git would have their clone's win.txt changed too.
    editIn(t.team(), "README.md", "# demo\n", readmeTeam);
    git(t.team(), {"commit", "-q", "-m", "Describe the app", "--", "README.md"});
    git(t.team(), {"push", "-q", "origin", "main"});
    // The real work in these rows, which has to be on disk again whichever way the pull ends.
    t.edit("src/App.css", "height: 6em", "height: 4em");
}

// The user's file at a path the team's commits add, where git does not track it.
void teamAddsWhatTheUserHasUntracked(TeamWorkflowTest& t, const std::string& path, bool ignored) {
    // The rule is shared through origin before the file exists, so the user's copy is ignored from
    // the start and a plain git status does not list it.
    if (ignored) t.shared(".gitignore", path + "\n");
    writeFile(t.mine() / path, "mine\n");
    t.teamPushes(
        [&](const fs::path& team) {
            writeFile(team / path, "team\n");
            // Forced, because git add refuses a path that the shared .gitignore covers.
            git(team, {"add", "-f", "--", path});
        },
        "Add " + path);
}

std::string previewThenPull(TeamWorkflowTest& t) {
    // Read before the pull, because a pull that went through would leave nothing incoming to list.
    const std::string preview = t.describePreview();
    return preview + " / " + pull(t);
}

// Both rows about a file in the way expect this same refusal, with only the path differing.
std::string untrackedInTheWay(const std::string& path) {
    return "error: Nothing was pulled: the team's updates add " + path +
           ", and you have a file of your own there that git does not track. Rename or move "
           "yours (a copy outside the project keeps it), then pull again. Your work is as it "
           "was.";
}

// A row names its fields in the order in which Situation declares them, as C++ demands of such
// initialisers; fields left out keep their defaults. In tree, std::nullopt stands for a file that
// must not exist.
const Situation situations[] = {
    {.name = "UncommittedWorkElsewhereIsKeptAsidePulledOverAndPutBack",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.teamEdits("README.md", "# demo\n", readmeTeam, "Describe the app");
             t.edit("src/App.css", "height: 6em", "height: 4em");
             writeFile(t.mine() / "src/Hello.tsx", "export const Hello = 1\n");
             // Staged but never committed, this file is in no commit that git could restore it
             // from, so the pull has to carry it over itself.
             git(t.mine(), {"add", "src/Hello.tsx"});
             // The inode tells a file left alone from one removed and written again with the same
             // bytes, which a comparison of contents would miss.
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
             // The user had no commits of their own, so both clones must stand on the very same
             // commit, with no merge commit added.
             EXPECT_EQ(gitHead(t.mine()), gitHead(t.team()));
             // The installed packages were never moved aside and back.
             EXPECT_EQ(TeamWorkflowTest::inodeOf(t.mine() / t.installedPackage),
                       t.packageInodeBefore);
             EXPECT_EQ(t.manager->lastOperationMessage(), "Pulled from GitHub");
         }},
    {.name = "UncommittedWorkOnOtherLinesOfAnIncomingFileIsMergedIn",
     .arrange =
         [](TeamWorkflowTest& t) {
             // The team turns 6em into 8em and the user #888 into #555 on another line. Git can
             // merge the two, so the file must end with both 8em and #555 and no backup is kept.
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
             // A second edit away from the overlap, which has to come back as it was although
             // App.css could not.
             t.edit("README.md", "# demo\n", readmeMine);
         },
     .act = pull,
     .shown = Eq("pulled with overlaps: src/App.css"),
     .tree = {{"src/App.css", cssBoth}, {"README.md", readmeMine}},
     .backups = 1,
     .originLog = "Taller logo\n" + appLog,
     .alsoCheck =
         [](TeamWorkflowTest& t) {
             // The overlap exists only in the working files; the branch itself has arrived at the
             // team's commit.
             EXPECT_EQ(gitHead(t.mine()), gitHead(t.team()));
             EXPECT_EQ(t.manager->lastOperationMessage(), "Pulled from GitHub");
             // The conflict flag and the behind count come from a status refresh, so one has to
             // finish before they are read.
             GitTeamTest::settle(*t.manager);
             // The file still showing both versions is a conflict to settle.
             EXPECT_TRUE(t.manager->hasConflicts());
             EXPECT_EQ(t.manager->syncStatus().behind, 0);
         }},
    {.name = "AfterOverlapsALaterPullIsNotHeldUp",
     .arrange =
         [](TeamWorkflowTest& t) {
             // App.css still holds the markers when the next pull starts. They have to be put
             // aside and brought back like any other uncommitted text. The one backup expected at
             // the end is that of the first pull; the second leaves none.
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
             // Committed before the overlap arises, so the pull inside overlapsPulled replays this
             // commit on top of the team's. That is why origin's log ends up with "French page"
             // above "Taller logo".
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
             // This time the user's change to the team's line is a commit, so the conflict arises
             // while rebasing and not while putting work back.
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
             // During a rebase HEAD is detached and this would print HEAD, so main shows that the
             // user is back on their branch.
             EXPECT_EQ(git(t.mine(), {"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
         }},
    stoppedInTheTerminal("APullDuringAStoppedRebaseIsRefused", "rebase", pull, "pulled", "pull"),

    // ---- the index as the user left it ----
    {.name = "AFileTheUserUntrackedStaysOutOfTheIndexAndIsNeverPushed",
     .arrange =
         [](TeamWorkflowTest& t) {
             // Takes the file out of the index and leaves it on disk, which git records as a
             // staged deletion.
             git(t.mine(), {"rm", "-q", "--cached", "index.html"});
             writeFile(t.mine() / ".gitignore", "index.html\n");
             // The ignored file now holds something private. If the pull put index.html back into
             // the index from disk, the commit that follows would carry this text to origin.
             writeFile(t.mine() / "index.html", secret);
             t.teamEdits("README.md", "# demo\n", readmeTeam, "Describe the app");
         },
     .act =
         [](TeamWorkflowTest& t) {
             const std::string pulled = pull(t);
             // Read between the pull and the commit, since the commit empties the list. The
             // deletion must still be staged at this point.
             const std::string index = t.staged();
             return pulled + " / " + index + " / " + t.commitAndPush("Mine");
         },
     .shown = Eq("success: Pulled successfully / D\tindex.html\n / success: Pushed successfully"),
     .tree = {{"index.html", secret}, {"README.md", readmeTeam}},
     .backups = 0,
     .originLog = "Mine\nDescribe the app\n" + appLog,
     .alsoCheck =
         [](TeamWorkflowTest& t) {
             // ls-tree prints nothing for a path the commit does not hold: the deletion reached
             // origin and the private text did not.
             EXPECT_EQ(git(t.origin(), {"ls-tree", "--name-only", "main", "--", "index.html"}), "");
         },
     .staged = ""},
    {.name = "PartlyStagedNewAndDeletedFilesKeepTheirIndex",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.teamEdits("README.md", "# demo\n", readmeTeam, "Describe the app");
             t.edit("src/App.css", "height: 6em", "height: 4em");
             // Stages the new height alone. The colour changed next stays out of the index, so the
             // file has one staged and one unstaged change.
             git(t.mine(), {"add", "src/App.css"});
             t.edit("src/App.css", "color: #888", "color: #555");
             // Removes the file from both the index and the disk, so a pull that restored either
             // would show.
             git(t.mine(), {"rm", "-q", "src/main.tsx"});
             writeFile(t.mine() / "src/Hello.tsx", "export const Hello = 1\n");
             git(t.mine(), {"add", "src/Hello.tsx"});
         },
     .act = pull,
     .shown = Eq("success: Pulled successfully"),
     .tree = {{"src/App.css", replaced(cssMine, "color: #888", "color: #555")},
              {"src/main.tsx", std::nullopt},
              {"README.md", readmeTeam}},
     .backups = 0,
     .originLog = "Describe the app\n" + appLog,
     .alsoCheck =
         [](TeamWorkflowTest& t) {
             // The colon before the path reads the index entry and not the file. It must hold 4em
             // with the old colour.
             EXPECT_EQ(git(t.mine(), {"show", ":src/App.css"}), cssMine);
             // The first letter compares the index with HEAD, the second the file with the index.
             // Putting the work back without its index would show App.css as " M", with the user's
             // choice of what to stage lost.
             EXPECT_EQ(t.status(),
                       "MM src/App.css\nA  src/Hello.tsx\nD  src/main.tsx\n"
                       "?? node_modules/\n");
         }},
    {.name = "AStagedChangeToAFileTheTeamChangedElsewhereStaysStaged",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.teamEdits("src/App.css", "height: 6em", "height: 8em", "Taller logo");
             // The colour is staged and the padding further down is not, while the team changes
             // the height: three changes to one file that must stay apart.
             t.edit("src/App.css", "color: #888", "color: #555");
             git(t.mine(), {"add", "src/App.css"});
             t.edit("src/App.css", "padding: 2em", "padding: 3em");
         },
     .act = pull,
     .shown = Eq("success: Pulled successfully"),
     .tree = {{"src/App.css", replaced(replaced(cssTeam, "color: #888", "color: #555"),
                                       "padding: 2em", "padding: 3em")}},
     .backups = 0,
     .originLog = "Taller logo\n" + appLog,
     .alsoCheck =
         [](TeamWorkflowTest& t) {
             // The index entry has to be merged too. The entry as it was before the pull still has
             // 6em, and restoring it would stage a reversal of the team's 8em.
             EXPECT_EQ(git(t.mine(), {"show", ":src/App.css"}),
                       replaced(cssTeam, "color: #888", "color: #555"));
         }},
    // git can't put the index back where the team changed the staged lines: that file alone
    // falls back to HEAD's entry, the others keep theirs.
    {.name = "AStagedChangeOnTheTeamsLinesFallsBackAloneToUnstaged",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.sameLineChangedByBoth();
             t.edit("README.md", "# demo\n", readmeMine);
             // Git restores a stashed index as a whole or not at all, so the staged App.css would
             // cost README.md its place too. The row expects README.md to be still staged and
             // App.css not.
             git(t.mine(), {"add", "src/App.css", "README.md"});
         },
     .act = pull,
     .shown = Eq("pulled with overlaps: src/App.css"),
     .tree = {{"src/App.css", cssBoth}, {"README.md", readmeMine}},
     .backups = 1,
     .originLog = "Taller logo\n" + appLog,
     .staged = "M\tREADME.md\n"},
    {.name = "AfterAnOverlapTheFilesThatDidNotOverlapKeepTheirIndex",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.sameLineChangedByBoth();
             t.edit("README.md", "# demo\n", readmeMine);
             t.edit("index.html", "lang=\"en\"", "lang=\"fr\"");
             // Only index.html is staged. With README.md edited but unstaged and App.css
             // overlapping, the row has one file of each kind.
             git(t.mine(), {"add", "index.html"});
         },
     .act = pull,
     .shown = Eq("pulled with overlaps: src/App.css"),
     .tree = {{"src/App.css", cssBoth}, {"README.md", readmeMine}},
     .backups = 1,
     .originLog = "Taller logo\n" + appLog,
     .alsoCheck =
         [](TeamWorkflowTest& t) {
             // App.css is an ordinary unstaged change here and not unmerged ("UU"), so the index
             // holds no conflict for it even though the file shows both versions.
             EXPECT_EQ(t.status(),
                       " M README.md\nM  index.html\n M src/App.css\n"
                       "?? node_modules/\n");
         }},

    // ---- the work is off disk for the local step alone ----
    {.name = "AnOriginHoldingTheFetchLeavesTheWorkOnDiskAndASaveMeanwhileIsKept",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.teamEdits("README.md", "# demo\n", readmeTeam, "Describe the app");
             t.edit("src/App.css", "height: 6em", "height: 4em");
             // Origin answers only once the test lets it.
             const fs::path script = t.temp / "held-upload-pack";
             // The script creates "fetching" to say that the fetch has reached origin, waits for
             // the released file to appear, and then hands over to the real git upload-pack with
             // the same arguments.
             writeFile(script, "#!/bin/sh\ntouch '" + (t.temp / "fetching").string() +
                                   "'\nwhile [ ! -e '" + t.released().string() +
                                   "' ]; do sleep 0.05; done\nexec git upload-pack \"$@\"\n");
             fs::permissions(script, fs::perms::owner_all);
             // Git runs this program at origin's end when it fetches. A push uses another one, so
             // only fetches are held.
             git(t.mine(), {"config", "remote.origin.uploadpack", script.string()});
         },
     .act =
         [](TeamWorkflowTest& t) {
             std::optional<GitOperationResult> result;
             // Started without waiting for the answer, because the test has to act while the pull
             // is under way.
             t.manager->pull([&](GitOperationResult answer) { result = std::move(answer); });
             EXPECT_TRUE(
                 runMainLoopUntil([&] { return fs::exists(t.temp / "fetching"); }, kDeadline));
             // While origin holds the fetch, the work is where the user left it, and an
             // editor may save over it.
             EXPECT_EQ(readFile(t.mine() / "src/App.css"), cssMine);
             // A save in the middle of the fetch. Had the work been put aside before fetching,
             // this edit would be made to the wrong text or collide with the work coming back.
             t.edit("src/App.css", "color: #888", "color: #555");
             // Creating the file lets the script go on; without it the pull could not finish.
             writeFile(t.released(), "");
             EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, kDeadline));
             return describe(result.value_or(GitOperationResult::error("no answer")));
         },
     .shown = Eq("success: Pulled successfully"),
     .tree = {{"src/App.css", replaced(cssMine, "color: #888", "color: #555")},
              {"README.md", readmeTeam}},
     .backups = 0,
     .originLog = "Describe the app\n" + appLog},

    // ---- whatever stops the local step, the work comes back ----
    {.name = "AHookOutlivingTheLimitMidRebaseLeavesNoRebaseAndPutsTheWorkBack",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.edit("index.html", "lang=\"en\"", "lang=\"fr\"");
             // A commit of the user's own makes the pull a rebase, which a hook can interrupt
             // halfway.
             t.commitTracked("French page");
             t.teamEdits("README.md", "# demo\n", readmeTeam, "Describe the app");
             t.edit("src/App.css", "height: 6em", "height: 4em");
             // A rebase begins by checking out the team's commit, and that runs post-checkout.
             // When the limit ends the hook, HEAD has already left the user's branch.
             t.hangingHook("post-checkout");
             // Short enough for the test to wait out, and it has to pass for the hook to be
             // stopped at all.
             t.limitOperationsTo(std::chrono::seconds(10));
         },
     .act = pull,
     .shown = Eq("error: Git took too long and was stopped. Nothing was pulled."),
     .tree = {{"src/App.css", cssMine}, {"README.md", "# demo\n"}},
     .backups = 0,
     .originLog = "Describe the app\n" + appLog,
     .alsoCheck =
         [](TeamWorkflowTest& t) {
             nothingChanged(t);
             // Stopping git in the middle leaves its rebase state behind, and later commits and
             // pulls would be refused for it, so the pull has to clear it away.
             EXPECT_FALSE(t.rebaseInProgress());
             EXPECT_EQ(git(t.mine(), {"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
         }},
    {.name = "AHookOutlivingTheLimitAfterTheFastForwardReportsThePullDone",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.teamEdits("README.md", "# demo\n", readmeTeam, "Describe the app");
             t.edit("src/App.css", "height: 6em", "height: 4em");
             // Git runs post-merge once the fast-forward is complete. Stopping the hook therefore
             // undoes nothing, and an error here would tell the user that a finished pull had
             // failed.
             t.hangingHook("post-merge");
             t.limitOperationsTo(std::chrono::seconds(10));
         },
     .act = pull,
     .shown = Eq("success: Pulled successfully"),
     .tree = {{"src/App.css", cssMine}, {"README.md", readmeTeam}},
     .backups = 0,
     .originLog = "Describe the app\n" + appLog,
     .alsoCheck = [](TeamWorkflowTest& t) { EXPECT_EQ(gitHead(t.mine()), gitHead(t.team())); }},
    {.name = "AFileGitAlwaysReportsChangedDoesNotKeepAFastForwardFromPuttingTheWorkBack",
     .arrange = [](TeamWorkflowTest& t) { crlfFileUnderATextRule(t, true); },
     .act = pull,
     .shown = Eq("success: Pulled successfully"),
     .tree = {{"src/App.css", cssMine}, {"README.md", readmeTeam}, {"win.txt", "one\r\ntwo\r\n"}},
     .backups = 0,
     .originLog = "Describe the app\nText files\nWindows notes\n" + appLog},
    {.name = "AFileGitAlwaysReportsChangedStopsARebaseAndTheWorkStaysOnDisk",
     .arrange = [](TeamWorkflowTest& t) { crlfFileUnderATextRule(t, false); },
     .act = pull,
     .shown = Eq("error: Nothing was pulled: git always reports win.txt as changed (its line "
                 "endings are not what .gitattributes asks for), and can't bring in the team's "
                 "updates while it does. Your work is as it was. Commit that file as git now "
                 "reads it (Commit & Push does), then pull again."),
     .tree = {{"src/App.css", cssMine}, {"README.md", "# demo\n"}, {"win.txt", "one\r\ntwo\r\n"}},
     .backups = 0,
     .originLog = "Describe the app\n" + appLog,
     .alsoCheck = nothingChanged},

    // ---- each overlap told as it is ----
    {.name = "ABinaryFileBothChangedKeepsTheTeamsVersionAndYoursInTheBackup",
     .arrange =
         [](TeamWorkflowTest& t) {
             // Both clones start from the same committed picture, so the team and the user each
             // change a tracked file.
             t.shared("public/logo.png", binaryFile("first"));
             t.teamPushes(
                 [](const fs::path& team) {
                     writeFile(team / "public/logo.png", binaryFile("team"));
                 },
                 "Team logo");
             // Git can't put two versions of a binary file side by side with markers, so one has
             // to win on disk. The team's does, and the user's is left in the backup.
             writeFile(t.mine() / "public/logo.png", binaryFile("mine"));
         },
     .act = pull,
     .shown = Eq("pulled with overlaps: public/logo.png (team's version kept)"),
     .tree = {{"public/logo.png", binaryFile("team")}},
     .backups = 1,
     .originLog = "Team logo\nAdd public/logo.png\n" + appLog,
     .alsoCheck =
         [](TeamWorkflowTest& t) {
             writeFile(t.temp / "mine.png", binaryFile("mine"));
             // Git names a file's content by its hash, so equal names mean that the backup holds
             // the user's bytes exactly, and no binary data has to pass through the comparison.
             EXPECT_EQ(git(t.mine(), {"rev-parse", "stash@{0}:public/logo.png"}),
                       git(t.mine(), {"hash-object", (t.temp / "mine.png").string()}));
         }},
    {.name = "AFileTheUserDeletedAndTheTeamChangedIsBackWithTheTeamsChanges",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.teamEdits("src/App.css", "height: 6em", "height: 8em", "Taller logo");
             // Deleted on disk without telling git, so the deletion is uncommitted work like any
             // edit. Against the team's change to the same file, the changed file wins.
             fs::remove(t.mine() / "src/App.css");
         },
     .act = pull,
     .shown = Eq("pulled with overlaps: src/App.css (back after your deletion)"),
     .tree = {{"src/App.css", cssTeam}},
     .backups = 1,
     .originLog = "Taller logo\n" + appLog},
    {.name = "AFileTheTeamDeletedAndTheUserChangedStaysAsTheUsersNewFile",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.teamPushes([](const fs::path& team) { fs::remove(team / "src/App.css"); },
                          "No stylesheet");
             t.edit("src/App.css", "height: 6em", "height: 4em");
         },
     .act = pull,
     .shown = Eq("pulled with overlaps: src/App.css (deleted by the team)"),
     .tree = {{"src/App.css", cssMine}},
     .backups = 1,
     .originLog = "No stylesheet\n" + appLog,
     .alsoCheck =
         [](TeamWorkflowTest& t) { EXPECT_EQ(t.status(), "?? node_modules/\n?? src/App.css\n"); }},
    {.name = "MarkersOfAnotherSizeStillKeepTheCommitBack",
     .arrange =
         [](TeamWorkflowTest& t) {
             // Git now writes markers of three characters for Markdown files, so "<<<" in place of
             // "<<<<<<<". A check that looks only for the usual seven would let this file be
             // committed.
             t.shared(".gitattributes", "*.md conflict-marker-size=3\n");
             t.teamEdits("README.md", "# demo\n", "# demo app\n", "Name the app");
             t.edit("README.md", "# demo\n", "# my demo\n");
         },
     .act =
         [](TeamWorkflowTest& t) {
             const std::string pulled = pull(t);
             // The commit is tried right after the pull, while the short markers are still in the
             // file.
             return pulled + " / " + t.commitAndPush("Mine");
         },
     .shown = Eq("pulled with overlaps: README.md / error: Nothing was committed: README.md "
                 "still shows both your version and the team's, between <<<<<<< and >>>>>>> "
                 "lines. Keep the right parts and remove those lines, then commit again."),
     .tree = {{"README.md",
               "<<< Updated upstream\n# demo app\n===\n# my demo\n>>> Stashed changes\n"}},
     .backups = 1,
     .originLog = "Name the app\nAdd .gitattributes\n" + appLog},
    {.name = "AFileTheTeamAddsThatTheUserHasUntrackedIsAnOverlapAndStaysTheUsers",
     .arrange =
         [](TeamWorkflowTest& t) {
             // Not ignored, so git status lists the file as untracked. The next row has the same
             // clash with a file that status leaves out.
             teamAddsWhatTheUserHasUntracked(t, "src/widgets/Banner.jsx", false);
         },
     .act = previewThenPull,
     .shown = Eq("behind 1: A src/widgets/Banner.jsx (local) / " +
                 untrackedInTheWay("src/widgets/Banner.jsx")),
     .tree = {{"src/widgets/Banner.jsx", "mine\n"}},
     .backups = 0,
     .originLog = "Add src/widgets/Banner.jsx\n" + appLog,
     .alsoCheck = nothingChanged},
    {.name = "AnIgnoredFileTheTeamAddsIsNeverOverwritten",
     .arrange = [](TeamWorkflowTest& t) { teamAddsWhatTheUserHasUntracked(t, ".env", true); },
     .act = previewThenPull,
     .shown = Eq("behind 1: A .env (local) / " + untrackedInTheWay(".env")),
     .tree = {{".env", "mine\n"}},
     .backups = 0,
     .originLog = "Add .env\nAdd .gitignore\n" + appLog,
     .alsoCheck = nothingChanged},

    {.name = "TheIncomingListHoldsTheTeamsChangesNotTheUsersOwnCommits",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.edit("src/App.css", "height: 6em", "height: 4em");
             // With this commit the two histories part. Comparing the user's HEAD directly with
             // origin's main would list App.css as well, as if the team were undoing the smaller
             // logo; only changes since the common commit belong in the list.
             t.commitTracked("Smaller logo");
             t.teamEdits("README.md", "# demo\n", readmeTeam, "Describe the app");
             // An uncommitted edit to the one incoming file, which marks it as "(local)".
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
             // Origin refuses the fetch, so there is nothing to bring in, and the edit has to be
             // on disk afterwards with no backup left over.
             t.edit("src/App.css", "height: 6em", "height: 4em");
         },
     .act = pull,
     .shown = Eq("authRequired"),
     .tree = {{"src/App.css", cssMine}},
     .backups = 0,
     .originLog = appLog},
};

// One test for each row; what to arrange, run and compare is taken from the row.
TEST_P(TeamSituationTest, EndsAsTheRowSays) { endsAsTheRowSays(); }

// Adding a row to the table is enough to get a new test, which takes its name from the row.
INSTANTIATE_TEST_SUITE_P(Situations, TeamSituationTest, testing::ValuesIn(situations),
                         situationName);

}  // namespace
