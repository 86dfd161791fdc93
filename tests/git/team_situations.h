#pragma once

// Situations of a team, one a row, on real repositories: a bare origin, the teammate's clone
// and the user's project (a fresh Vite React app), with a git manager on the user's clone.
// Each row sets the situation up, runs one operation through the git manager and checks the
// bytes of the user's files, that the index is left with no unmerged entries (unless the row
// says which), the backups in the stash, what origin holds and what the user is shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "loopback_server.h"
#include "platform/text_split.h"
#include "vite_team_fixture.h"

namespace vantry::test {

class TeamWorkflowTest : public ViteTeamTest {
  public:
    // ---- what the rows set up ----

    // The team makes the logo taller; the user, without committing, makes it smaller.
    void sameLineChangedByBoth() {
        teamEdits("src/App.css", "height: 6em", "height: 8em", "Taller logo");
        edit("src/App.css", "height: 6em", "height: 4em");
    }

    // That, pulled: the files now show both versions.
    void overlapsPulled() {
        sameLineChangedByBoth();
        ASSERT_EQ(describe(pull()), "pulled with overlaps: src/App.css");
    }

    // The user commits a smaller logo; the team pushes a taller one.
    void committedWorkConflicts() {
        edit("src/App.css", "height: 6em", "height: 4em");
        commitTracked("Smaller logo");
        teamEdits("src/App.css", "height: 6em", "height: 8em", "Taller logo");
        git(mine(), {"fetch", "-q", "origin"});
    }

    // Origin served over HTTP by a loopback stand-in whose repository is named app-2401 and
    // answers git's first request with the status given; `userInfo` goes into the address.
    void originOverHttp(unsigned status, const std::string& userInfo = "") {
        http = std::make_unique<LoopbackServer>();
        if (status != 404) http->serve("/acme/app-2401.git/info/refs", {.status = status});
        std::string url = http->url("/acme/app-2401.git");
        if (!userInfo.empty()) url.insert(url.find("//") + 2, userInfo + "@");
        git(mine(), {"remote", "set-url", "origin", url});
    }

    // A file both clones have: committed and pushed from the user's clone, pulled by the team.
    void shared(const std::string& path, const std::string& bytes) {
        writeFile(mine() / path, bytes);
        git(mine(), {"add", "--", path});
        git(mine(), {"commit", "-q", "-m", "Add " + path});
        git(mine(), {"push", "-q", "origin", "main"});
        git(team(), {"pull", "-q", "--ff-only", "origin", "main"});
    }

    // A hook of the user's clone that does not end until the test does.
    void hangingHook(const std::string& name) {
        const fs::path hook = mine() / ".git/hooks" / name;
        writeFile(hook,
                  "#!/bin/sh\nwhile [ ! -e '" + released().string() + "' ]; do sleep 0.05; done\n");
        fs::permissions(hook, fs::perms::owner_all);
    }
    fs::path released() const { return temp / "hooks-released"; }
    void TearDown() override {
        writeFile(released(), "");
        GitTeamTest::TearDown();
    }

    // The manager again, its operations stopped after the time given.
    void limitOperationsTo(std::chrono::milliseconds limit) { manager = open(mine(), limit); }

    // ---- what the rows do ----

    std::string commitAndPush(const std::string& message) {
        return describe(await([&](auto done) { manager->commitAndPush(message, done); }));
    }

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

    std::string staged() { return git(mine(), {"diff", "--cached", "--name-status"}); }
    std::string unmerged() { return git(mine(), {"diff", "--name-only", "--diff-filter=U"}); }
    int backups() {
        int count = 0;
        for (const auto line : nonEmptyLines(stashList()))
            if (line.find("Vantry backup before pull ") != std::string_view::npos) ++count;
        return count;
    }
    static ino_t inodeOf(const fs::path& file) {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
        return info.st_ino;
    }

    // Read before the row's operation runs.
    std::string headBefore;
    std::string statusBefore;
    std::string stagedBefore;
    ino_t packageInodeBefore = 0;
    std::unique_ptr<LoopbackServer> http;
};

struct Situation {
    const char* name;
    std::function<void(TeamWorkflowTest&)> arrange;
    // Runs the operation and describes what the user is shown.
    std::function<std::string(TeamWorkflowTest&)> act;
    testing::Matcher<std::string> shown;
    // The user's files afterwards: their bytes, or none where no file may be.
    std::map<std::string, std::optional<std::string>> tree;
    int backups;            // backups Vantry made that the stash holds
    std::string originLog;  // the subjects on origin's main, newest first
    std::function<void(TeamWorkflowTest&)> alsoCheck = nullptr;
    std::string unmerged = "";  // files left unmerged (by git, not by Vantry)
    // What the index holds against HEAD afterwards ("diff --cached --name-status"); as before
    // the operation when not given.
    std::optional<std::string> staged = std::nullopt;
};

inline std::ostream& operator<<(std::ostream& out, const Situation& situation) {
    return out << situation.name;
}

inline const std::string cssTeam = replaced(appCss(), "height: 6em", "height: 8em");
inline const std::string cssMine = replaced(appCss(), "height: 6em", "height: 4em");
inline const std::string cssBoth =
    replaced(appCss(), "  height: 6em;\n",
             "<<<<<<< Updated upstream\n  height: 8em;\n=======\n  height: 4em;\n"
             ">>>>>>> Stashed changes\n");
// The bytes of a small binary file (git can't merge it line by line), told apart by tag.
inline std::string binaryFile(const std::string& tag) {
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + tag;
}

inline const std::string readmeTeam = "# demo\nBuilt by the team.\n";
inline const std::string readmeMine = "# demo\nMy notes.\n";
inline const std::string appLog = "vite app\nfirst\n";
inline const std::string bothVersionsRefusal =
    "error: Nothing was committed: src/App.css still shows both your version and the team's, "
    "between <<<<<<< and >>>>>>> lines. Keep the right parts and remove those lines, then "
    "commit again.";
inline const std::string pushRejected =
    "error: Someone else has pushed changes. Pull first, then try again.";

inline std::string pull(TeamWorkflowTest& t) { return describe(t.pull()); }
inline std::string push(TeamWorkflowTest& t) { return describe(t.push()); }
inline std::string commitMine(TeamWorkflowTest& t) { return describe(t.commit("Mine")); }

// Neither HEAD nor anything staged or changed moved.
inline void nothingChanged(TeamWorkflowTest& t) {
    EXPECT_EQ(gitHead(t.mine()), t.headBefore);
    EXPECT_EQ(t.status(), t.statusBefore);
}

// The user's committed work and the team's conflict, and a rebase or merge of them started in
// the terminal has stopped: the operation is refused, and git's stopped step stays as it was.
inline Situation stoppedInTheTerminal(const char* name, const std::string& command,
                                      std::string (*act)(TeamWorkflowTest&),
                                      const std::string& action, const std::string& retry) {
    return {
        .name = name,
        .arrange =
            [command](TeamWorkflowTest& t) {
                t.committedWorkConflicts();
                git(t.mine(), {command, "origin/main"}, true);
            },
        .act = act,
        .shown = testing::Eq("error: Nothing was " + action + ": a " + command +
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
                EXPECT_EQ(command == "rebase" ? t.rebaseInProgress()
                                              : fs::exists(t.mine() / ".git/MERGE_HEAD"),
                          true);
            },
        .unmerged = "src/App.css\n"};
}

inline std::string situationName(const testing::TestParamInfo<Situation>& info) {
    return info.param.name;
}

class TeamSituationTest : public TeamWorkflowTest, public testing::WithParamInterface<Situation> {
  protected:
    void endsAsTheRowSays() {
        const Situation& row = GetParam();
        row.arrange(*this);
        ASSERT_FALSE(HasFatalFailure());
        headBefore = gitHead(mine());
        statusBefore = status();
        stagedBefore = staged();

        EXPECT_THAT(row.act(*this), row.shown);

        for (const auto& [path, bytes] : row.tree) {
            SCOPED_TRACE(path);
            if (bytes)
                EXPECT_EQ(readFile(mine() / path), *bytes);
            else
                EXPECT_FALSE(fs::exists(mine() / path));
        }
        EXPECT_EQ(unmerged(), row.unmerged);
        EXPECT_EQ(staged(), row.staged.value_or(stagedBefore));
        EXPECT_EQ(backups(), row.backups) << stashList();
        EXPECT_EQ(originLog(), row.originLog);
        if (row.alsoCheck) row.alsoCheck(*this);
    }
};

}  // namespace vantry::test
