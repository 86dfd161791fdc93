#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantry {

// Git's output turned into what the user reads: fixed English sentences chosen by keyword,
// and the files a merge conflict names. Pure functions, any thread.
namespace GitErrorText {

inline constexpr const char* authenticationFailed =
    "GitHub authentication failed. Please reconnect to GitHub.";
inline constexpr const char* pushRejected =
    "Someone else has pushed changes. Pull first, then try again.";

// The sentence for a failed command's output: a sign-in that git reports as refused, else
// a push the server refused (its reason), else the first keyword found (case-sensitive);
// without one, git's own words without "fatal: " and "error: ": the first paragraph of the
// trimmed output, in whole lines (at most six), leaving out the progress lines of a fetch
// ("From <url>", " * branch main -> FETCH_HEAD", "Updating a..b").
std::string friendlyGitError(const std::string& output);

// The paths after "Merge conflict in " on the output's CONFLICT lines, in order.
std::vector<std::string> parseConflictFiles(const std::string& output);

// Where the user can finish what Vantry leaves to git: the terminal of advanced mode.
inline constexpr const char* terminalPlace = "the terminal (Settings > Advanced Mode (Terminal))";

// The files named in a sentence: "a", "a and b", "a, b and c".
std::string listedFiles(const std::vector<std::string>& files);

// Work that git left unfinished in the repository, which a commit or a pull must not go
// over: a rebase or merge that stopped (started outside Vantry), and the files with
// unresolved conflicts.
struct UnfinishedWork {
    enum class Step { none, rebase, merge };
    Step step = Step::none;
    std::vector<std::string> conflicted;
};

// Why nothing was committed (or pulled: action "pulled", retry "pull"):
// "Nothing was committed: a rebase started outside Vantry is not finished, and src/App.css
// still has conflicts. Finish or cancel it in the terminal (...), then commit again."
std::string unfinishedWorkRefusal(const UnfinishedWork& work, const std::string& action,
                                  const std::string& retry);

// Why nothing was committed while files still hold both versions that putting back the
// user's work after a pull wrote: names them and says what to do.
std::string bothVersionsRefusal(const std::vector<std::string>& files);

// A commit that was made, followed by a push that failed for the reason given.
std::string committedButNotPushed(const std::string& pushFailure);

// The user's work, kept aside for a pull in the stash entry of that message, could not be
// put back; says how it comes back.
std::string backupNotPutBack(const std::string& backup);

// A pull stopped partway and git's rebase could not be cancelled: the work stays in the
// backup, and the sentence says how to finish and get it back.
std::string backupKeptDuringRebase(const std::string& backup);

// Nothing was pulled because the team adds files the user has on disk untracked or ignored.
std::string untrackedInTheWayRefusal(const std::vector<std::string>& files);

// Nothing was pulled because git always reports these files changed (their bytes are not what
// a line-ending rule asks for) and does not bring in commits over them.
std::string alwaysChangedRefusal(const std::vector<std::string>& files);

// A push the server refused for a reason of its own ("! [remote rejected] main -> main
// (pre-receive hook declined)"): its reason and what it said about it; none when the output
// holds no such refusal.
std::optional<std::string> serverRefusal(const std::string& output);

// The user's work could not be kept aside, so the pull did not start.
std::string backupNotTaken(const std::string& reason);

// Whether git reports that the remote refused the sign-in: its "Authentication failed" and
// "could not read Username" (or Password) lines, or an HTTP status 401 or 403 it says the
// remote answered. The remote's address, which git prints too, plays no part.
bool reportsAuthenticationFailure(const std::string& output);

}  // namespace GitErrorText

}  // namespace vantry
