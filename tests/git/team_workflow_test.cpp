// What the user's work and the team's come to when the user pulls, commits, pushes and
// discards through the git manager, one situation a row, on real repositories: a bare origin,
// the teammate's clone and the user's project (a fresh Vite React app). Every row checks the
// bytes of the user's files, that the index is left with no unmerged entries (unless the row
// says which), the backups in the stash, what origin holds and what the user is shown.
//
// A new situation is one more row of `situations` below.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "platform/text_split.h"
#include "vite_team_fixture.h"

using namespace vantry;
using namespace vantry::test;
using testing::AllOf;
using testing::EndsWith;
using testing::Eq;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
namespace fs = std::filesystem;

namespace {

// Turns each row of a table into one test on real repositories. A row's arrange step builds the
// state through the helpers of this fixture, the test body then records HEAD and the status, the
// act step runs one operation and returns text, and the body compares that text, the files, the
// index, the stash and origin with the row. The fixture holds what those steps share, and its
// members are public because the rows' lambdas, which stand outside the class, call them. The
// recorded values mean something only after arrange has finished, so `nothingChanged` belongs in a
// row's alsoCheck.
class TeamWorkflowTest : public ViteTeamTest {
  public:
    // ---- what the rows set up ----

    // The team makes the logo taller; the user, without committing, makes it smaller.
    void sameLineChangedByBoth() {
        // Both sides start from `height: 6em`, so the two edits hit one line and git can't combine
        // them. The user's edit stays uncommitted, which is what makes a pull put it aside first.
        teamEdits("src/App.css", "height: 6em", "height: 8em", "Taller logo");
        edit("src/App.css", "height: 6em", "height: 4em");
    }

    // That, pulled: the files now show both versions.
    void overlapsPulled() {
        sameLineChangedByBoth();
        // A failed ASSERT leaves only this helper, and the rest of the calling lambda still runs.
        // The HasFatalFailure check in the test body is what stops the row before its operation.
        ASSERT_EQ(describe(pull()), "pulled with overlaps: src/App.css");
    }

    // The user commits a smaller logo; the team pushes a taller one.
    void committedWorkConflicts() {
        edit("src/App.css", "height: 6em", "height: 4em");
        commitTracked("Smaller logo");
        // The user's commit and the team's share one parent, so the branches diverge on the same
        // line and neither is ahead of the other.
        teamEdits("src/App.css", "height: 6em", "height: 8em", "Taller logo");
        // Brings the team's commit to the user's `origin/main`; the rebase and merge in
        // `stoppedInTheTerminal` name that ref and don't fetch themselves.
        git(mine(), {"fetch", "-q", "origin"});
    }

    // Origin served over HTTP by a loopback stand-in whose repository is named app-2401 and
    // answers git's first request with the status given; `userInfo` goes into the address.
    void originOverHttp(unsigned status, const std::string& userInfo = "") {
        // Owned by the fixture and not by this function, because the server has to answer later,
        // while the row's operation runs.
        http = std::make_unique<LoopbackServer>();
        // For 404 no path is registered, so the row counts on the server's own answer to an
        // unknown path.
        if (status != 404) http->serve("/acme/app-2401.git/info/refs", {.status = status});
        std::string url = http->url("/acme/app-2401.git");
        if (!userInfo.empty()) url.insert(url.find("//") + 2, userInfo + "@");
        // Only the user's clone is redirected. The bare repository stays on disk, so the HTTP rows
        // can still compare `originLog()` with `appLog`.
        git(mine(), {"remote", "set-url", "origin", url});
    }

    // ---- what the rows do ----

    std::string commitAndPush(const std::string& message) {
        // The manager reports through the `done` callback; waiting for it here gives the row a
        // plain string to match, in the same wording as the other operations.
        return describe(await([&](auto done) { manager->commitAndPush(message, done); }));
    }

    // With one commit to pull that modifies README.md, which the user has also edited, this gives
    // `behind 1: M README.md (local)`. With no incoming files the text ends at the colon.
    std::string describePreview() {
        const auto built = preview();
        if (!built) return "no preview";
        std::string text = "behind " + std::to_string(built->behindCount) + ":";
        for (const auto& change : built->fileChanges)
            text += std::string(" ") + std::string(rawValue(change.status)) + " " + change.path +
                    (change.hasLocalChanges ? " (local)" : "");
        return text;
    }

    // ---- what the rows check ----

    std::string unmerged() { return git(mine(), {"diff", "--name-only", "--diff-filter=U"}); }
    // Counts only stash entries that carry Vantry's backup text. An entry stashed as `by hand` is
    // left out, so a row can expect 0 while the stash is not empty.
    int backups() {
        int count = 0;
        for (const auto line : nonEmptyLines(stashList()))
            if (line.find("Vantry backup before pull ") != std::string_view::npos) ++count;
        return count;
    }
    // Equal bytes can't show whether a file was removed and written again in between; comparing
    // inode numbers before and after can.
    static ino_t inodeOf(const fs::path& file) {
        struct stat info {};
        // EXPECT and not ASSERT, since gtest's ASSERT macros need a function returning void. If
        // stat fails, the failure is recorded and the zeroed struct yields 0.
        EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
        return info.st_ino;
    }

    // Read before the row's operation runs.
    std::string headBefore;
    std::string statusBefore;
    // Unlike the two values above, this one is filled by the row that needs it, in its arrange
    // step; elsewhere it stays 0.
    ino_t packageInodeBefore = 0;
    // Null unless the row calls `originOverHttp`.
    std::unique_ptr<LoopbackServer> http;
};

// Rows fill this with designated initializers, which must follow the order of declaration, so
// moving a field means reordering each row that names it. Fields with a default can be left out.
struct Situation {
    // Becomes part of the gtest name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::function<void(TeamWorkflowTest&)> arrange;
    // Runs the operation and describes what the user is shown.
    std::function<std::string(TeamWorkflowTest&)> act;
    // A matcher and not a string, so that a row can pin the whole text with Eq or only its stable
    // parts where it holds a temporary path or a port.
    testing::Matcher<std::string> shown;
    // The user's files afterwards: their bytes, or none where no file may be.
    std::map<std::string, std::optional<std::string>> tree;
    int backups;            // backups Vantry made that the stash holds
    // Each subject ends in a newline, the last one too: one team commit on top of the base history
    // is `Taller logo\nvite app\nfirst\n`.
    std::string originLog;  // the subjects on origin's main, newest first
    // Left null when the common checks are enough; the test body tests it before the call, as
    // calling an empty std::function throws.
    std::function<void(TeamWorkflowTest&)> alsoCheck = nullptr;
    // Compared with git's raw output, so each path needs its newline, as in `src/App.css\n`. The
    // empty default demands that no file is unmerged.
    std::string unmerged = "";  // files left unmerged (by git, not by Vantry)
};

// gtest prints a failing parameter through this operator. It has to stay in the namespace of
// `Situation` to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Situation& situation) {
    return out << situation.name;
}

// These constants are initialized from top to bottom, and `situations` copies them into its rows,
// so they must stay above it.
const std::string cssTeam = replaced(appCss(), "height: 6em", "height: 8em");
const std::string cssMine = replaced(appCss(), "height: 6em", "height: 4em");
// The replaced text takes in the indentation and the newline, so the markers start in the first
// column as git writes them. The upper part is the pulled version (8em), the lower one the user's
// stashed version (4em).
const std::string cssBoth =
    replaced(appCss(), "  height: 6em;\n",
             "<<<<<<< Updated upstream\n  height: 8em;\n=======\n  height: 4em;\n"
             ">>>>>>> Stashed changes\n");
const std::string readmeTeam = "# demo\nBuilt by the team.\n";
const std::string readmeMine = "# demo\nMy notes.\n";
// The history each row starts from. Rows put newer subjects in front of it, which works because
// each subject carries its own newline.
const std::string appLog = "vite app\nfirst\n";
const std::string bothVersionsRefusal =
    "error: Nothing was committed: src/App.css still shows both your version and the team's, "
    "between <<<<<<< and >>>>>>> lines. Keep the right parts and remove those lines, then "
    "commit again.";
const std::string pushRejected =
    "error: Someone else has pushed changes. Pull first, then try again.";

// These wrappers are named functions so that they fit both the std::function in `Situation` and
// the plain function pointer that `stoppedInTheTerminal` takes.
std::string pull(TeamWorkflowTest& t) { return describe(t.pull()); }
std::string push(TeamWorkflowTest& t) { return describe(t.push()); }
// The rows using this expect a refusal, so `Mine` appears in none of their expected logs.
std::string commitMine(TeamWorkflowTest& t) { return describe(t.commit("Mine")); }

// Neither HEAD nor anything staged or changed moved.
void nothingChanged(TeamWorkflowTest& t) {
    // HEAD alone would miss a file that was staged or rewritten, and the status alone could miss a
    // commit, so both are compared.
    EXPECT_EQ(gitHead(t.mine()), t.headBefore);
    EXPECT_EQ(t.status(), t.statusBefore);
}

// The user's committed work and the team's conflict, and a rebase or merge of them started in
// the terminal has stopped: the operation is refused, and git's stopped step stays as it was.
Situation stoppedInTheTerminal(const char* name, const std::string& command,
                               std::string (*act)(TeamWorkflowTest&), const std::string& action,
                               const std::string& retry) {
    // With `rebase`, `pulled` and `pull` the text reads "Nothing was pulled: a rebase started
    // outside Vantry ... then pull again." The lambdas capture `command` by value because they are
    // stored in the row and run long after this function's arguments are gone.
    return {.name = name,
            .arrange =
                [command](TeamWorkflowTest& t) {
                    t.committedWorkConflicts();
                    // Git exits with an error when it stops at a conflict, which is the state
                    // wanted here; hence the trailing `true`, as for the conflicting stash pop
                    // further down.
                    git(t.mine(), {command, "origin/main"}, true);
                },
            .act = act,
            .shown = Eq("error: Nothing was " + action + ": a " + command +
                        " started outside Vantry is not finished, and src/App.css still has "
                        "conflicts. Finish or cancel it in the terminal (Settings > Advanced "
                        "Mode (Terminal)), then " +
                        retry + " again."),
            .tree = {},
            .backups = 0,
            .originLog = "Taller logo\n" + appLog,
            .alsoCheck =
                [command](TeamWorkflowTest& t) {
                    nothingChanged(t);
                    // Git keeps MERGE_HEAD until a merge is committed or aborted, while a stopped
                    // rebase has to be detected in another way, so the check depends on the
                    // command.
                    EXPECT_EQ(command == "rebase" ? t.rebaseInProgress()
                                                  : fs::exists(t.mine() / ".git/MERGE_HEAD"),
                              true);
                },
            .unmerged = "src/App.css\n"};
}

// Rows don't build on each other: gtest makes a new fixture for each one, so they can be added,
// moved or run alone.
const Situation situations[] = {
    // ---- pull ----
    {.name = "UncommittedWorkElsewhereIsKeptAsidePulledOverAndPutBack",
     .arrange =
         [](TeamWorkflowTest& t) {
             // The team touches README.md only, while the user has an unstaged edit and a newly
             // staged file, so nothing overlaps and no backup may remain.
             t.teamEdits("README.md", "# demo\n", readmeTeam, "Describe the app");
             t.edit("src/App.css", "height: 6em", "height: 4em");
             writeFile(t.mine() / "src/Hello.tsx", "export const Hello = 1\n");
             git(t.mine(), {"add", "src/Hello.tsx"});
             // Has to be read before the pull, as it is the value the later inode is compared
             // with.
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
             // The user has no commits of their own here, so after the pull both clones must stand
             // on the very same commit.
             EXPECT_EQ(gitHead(t.mine()), gitHead(t.team()));
             // The installed packages were never moved aside and back.
             EXPECT_EQ(TeamWorkflowTest::inodeOf(t.mine() / t.installedPackage),
                       t.packageInodeBefore);
             EXPECT_EQ(t.manager->lastOperationMessage(), "Pulled from GitHub");
         }},
    {.name = "UncommittedWorkOnOtherLinesOfAnIncomingFileIsMergedIn",
     .arrange =
         [](TeamWorkflowTest& t) {
             // The height and the colour are on separate lines of one file, so both edits must
             // survive: the expected bytes are the team's version with the user's colour put in.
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
             // Two files are edited but only one overlaps: the message names App.css alone, and
             // README.md must come back byte for byte.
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
             // Overlaps don't undo the pull: HEAD is on the team's commit, and only the working
             // files show the clash.
             EXPECT_EQ(gitHead(t.mine()), gitHead(t.team()));
             EXPECT_EQ(t.manager->lastOperationMessage(), "Pulled from GitHub");
             // Lets the manager's refresh finish before its conflict flag and sync counts are
             // read.
             GitTeamTest::settle(*t.manager);
             // The markers are plain text in the file. With no unmerged entry in the index, the
             // manager must not report a conflict.
             EXPECT_FALSE(t.manager->hasConflicts());
             EXPECT_EQ(t.manager->syncStatus().behind, 0);
         }},
    {.name = "AfterOverlapsALaterPullIsNotHeldUp",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.overlapsPulled();
             // A second team commit, in another file, gives the next pull something to bring in.
             // The expected count stays at 1: the first pull's backup is kept and the second adds
             // none.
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
             // Committed before the team's push, so the pull has to replay it on top of the team's
             // commit; that is why `French page` comes first in the expected log.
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
             // An uncommitted edit beside the conflicting commit shows that a pull which gives up
             // also restores the work it put aside.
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
             // During a rebase HEAD is detached and this command prints `HEAD`; `main` shows that
             // the branch is checked out again.
             EXPECT_EQ(git(t.mine(), {"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
         }},
    stoppedInTheTerminal("APullDuringAStoppedRebaseIsRefused", "rebase", pull, "pulled", "pull"),

    // ---- the incoming list ----
    {.name = "TheIncomingListHoldsTheTeamsChangesNotTheUsersOwnCommits",
     .arrange =
         [](TeamWorkflowTest& t) {
             t.edit("src/App.css", "height: 6em", "height: 4em");
             t.commitTracked("Smaller logo");
             t.teamEdits("README.md", "# demo\n", readmeTeam, "Describe the app");
             // This edit overlaps the incoming README.md and so earns the `(local)` mark. The
             // user's own commit to App.css must not be listed, though it also differs from
             // origin.
             t.edit("README.md", "# demo\n", readmeMine);
         },
     .act = [](TeamWorkflowTest& t) { return t.describePreview(); },
     .shown = Eq("behind 1: M README.md (local)"),
     .tree = {{"src/App.css", cssMine}, {"README.md", readmeMine}},
     .backups = 0,
     .originLog = "Describe the app\n" + appLog},

    // ---- commit ----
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
             // Overwriting the whole file removes the markers. The pull has already moved HEAD, so
             // the new commit lands on the team's and can be pushed without another pull; the
             // backup stays in the stash.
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
             // The stash clears the working tree, without which `pull --rebase` refuses to start.
             // Popping it afterwards conflicts, and git then leaves App.css unmerged in the index.
             git(t.mine(), {"stash", "push", "-q", "-m", "by hand"});
             git(t.mine(), {"pull", "-q", "--rebase", "origin", "main"});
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
             // Git keeps a stash entry whose pop conflicted, so the user's own entry must still be
             // there after the refusal, although `backups()` doesn't count it.
             EXPECT_EQ(git(t.mine(), {"stash", "list", "--format=%s"}), "On main: by hand\n");
         },
     .unmerged = "src/App.css\n"},
    {.name = "AMessageOfAMegabyteIsCommittedWhole",
     .arrange = [](TeamWorkflowTest& t) { t.edit("README.md", "# demo\n", readmeMine); },
     .act =
         [](TeamWorkflowTest& t) {
             // The blank line sets the subject apart from the body. Lines are added until the text
             // reaches 1,048,576 bytes, more than Linux accepts as a single command-line argument.
             std::string message = "A long story\n\n";
             for (int line = 0; message.size() < (1u << 20); ++line)
                 message += "Line " + std::to_string(line) + " of the long story.\n";
             const std::string shown = describe(t.commit(message));
             // `git log` ends its output with a newline of its own, after the one that already
             // closes the message, hence the extra one here.
             EXPECT_EQ(git(t.mine(), {"log", "-1", "--format=%B"}), message + "\n");
             return shown;
         },
     .shown = Eq("success: Changes committed successfully"),
     .tree = {{"README.md", readmeMine}},
     .backups = 0,
     .originLog = appLog},

    // ---- push ----
    {.name = "ARejectedPushToARepositoryNamedWithDigitsIsNoSignInProblem",
     .arrange =
         [](TeamWorkflowTest& t) {
             // The repository is app-2401: its name is in every line git prints about it.
             fs::rename(t.origin(), t.temp / "app-2401.git");
             // The link keeps the old path working, so helpers that use `origin()` still reach the
             // renamed repository.
             fs::create_directory_symlink(t.temp / "app-2401.git", t.origin());
             for (const auto& clone : {t.mine(), t.team()})
                 git(clone, {"remote", "set-url", "origin", (t.temp / "app-2401.git").string()});
             // The user's clone hasn't fetched this commit, so its push is not a fast-forward and
             // git rejects it. The digits 401 inside the repository's name must not turn that into
             // a request to sign in.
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
             // `set-url` doesn't check that the path exists, so the error first shows up in the
             // push. Only the fixed ends of the text are matched, as the temporary directory
             // differs between runs.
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
             // With no branch checked out, the manager's branch name is `HEAD`, which git can't
             // turn into a full ref on origin. The commit made below belongs to no branch, and
             // origin's log must stay as it was.
             git(t.mine(), {"checkout", "-q", "--detach"});
             t.edit("README.md", "# demo\n", readmeMine);
             t.commitTracked("Detached notes");
             // A refresh already under way may have looked before the checkout.
             for (int tries = 0; tries < 10 && t.manager->currentBranch() != "HEAD"; ++tries)
                 GitTeamTest::settle(*t.manager);
             // Ends the arrange step if the manager still shows the old branch after ten tries,
             // since the push would then be a different case.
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
             // The server refuses the pull, so the edit must be back in place with no backup left
             // in the stash.
             t.edit("src/App.css", "height: 6em", "height: 4em");
         },
     .act = pull,
     .shown = Eq("authRequired"),
     .tree = {{"src/App.css", cssMine}},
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
};

// The base fixture has no parameter of its own, so WithParamInterface adds `GetParam()`.
class TeamSituationTest : public TeamWorkflowTest, public testing::WithParamInterface<Situation> {};

TEST_P(TeamSituationTest, EndsAsTheRowSays) {
    const Situation& row = GetParam();
    row.arrange(*this);
    // Without this, a row whose setup broke off would run its operation on the wrong state and
    // report misleading failures.
    ASSERT_FALSE(HasFatalFailure());
    // Read after arrange, so the row's own commits and edits count as the starting point and only
    // the operation's effects show up as changes.
    headBefore = gitHead(mine());
    statusBefore = status();

    // EXPECT lets the checks below run even when the text is wrong, so one failing run also shows
    // what happened to the files.
    EXPECT_THAT(row.act(*this), row.shown);

    // Files the row doesn't list are not checked, and an empty tree checks none; the trace adds
    // the path to a failure.
    for (const auto& [path, bytes] : row.tree) {
        SCOPED_TRACE(path);
        if (bytes)
            EXPECT_EQ(readFile(mine() / path), *bytes);
        else
            EXPECT_FALSE(fs::exists(mine() / path));
    }
    EXPECT_EQ(unmerged(), row.unmerged);
    // The stash list is printed only when the count is wrong.
    EXPECT_EQ(backups(), row.backups) << stashList();
    EXPECT_EQ(originLog(), row.originLog);
    if (row.alsoCheck) row.alsoCheck(*this);
}

// Each test is named after its row and not its index, so adding a row in the middle leaves the
// other names alone.
INSTANTIATE_TEST_SUITE_P(Situations, TeamSituationTest, testing::ValuesIn(situations),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
