#pragma once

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
// the first keyword found (case-sensitive); without one, git's own words without "fatal: "
// and "error: ": the first paragraph of the trimmed output, in whole lines (at most six).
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

// The user's work, kept aside for a pull, could not be put back.
std::string backupNotPutBack();

// The user's work could not be kept aside, so the pull did not start.
std::string backupNotTaken(const std::string& reason);

// Whether git reports that the remote refused the sign-in: its "Authentication failed" and
// "could not read Username" (or Password) lines, or an HTTP status 401 or 403 it says the
// remote answered. The remote's address, which git prints too, plays no part.
bool reportsAuthenticationFailure(const std::string& output);

}  // namespace GitErrorText

}  // namespace vantry
