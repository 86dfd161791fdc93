/*
 * Turns git's raw output into sentences a user can act on, and builds the refusals and warnings
 * shown around commits and pulls. friendlyGitError goes from the most specific reading to the
 * least: a refused sign-in, a push the server declined, a table of keywords, and last git's own
 * words, cleaned and shortened. The other functions either pick facts out of the output line by
 * line or fill file names and reasons into fixed text, with listedFiles joining the names. They
 * share no state.
 */
#include "git/git_error_text.h"

#include <string_view>

#include "platform/text_split.h"

namespace vantry::GitErrorText {

namespace {

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// The search resumes where the word was cut, so "fatal: fatal: x" loses both. The word must not be
// empty: an empty one is found again at the same place and the loop would not end.
void removeAll(std::string& text, std::string_view word) {
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at))
        text.erase(at, word.size());
}

// A line that tells how a transfer went, not why git stopped.
bool isProgressLine(std::string_view line) {
    // Fixed openings are tested on the trimmed line, but the arrow test also needs the raw line's
    // leading space: indentation tells a ref update from a sentence that happens to contain " ->
    // ". Lines opening with "! " are kept, since they report a rejected ref.
    const auto text = trimmed(line);
    if (text.starts_with("From ") || text.starts_with("Updating ") || text == "Fast-forward")
        return true;
    // " * branch main -> FETCH_HEAD", "   1a2b3c4..5d6e7f8  main -> origin/main",
    // " + 1a2b3c4...5d6e7f8 main -> origin/main (forced update)", " * [new branch] ...".
    return line.starts_with(' ') && text.find(" -> ") != std::string_view::npos &&
           !text.starts_with("! ");
}

// Git's message as whole lines: its first paragraph (up to the first blank line) without
// progress lines, at most maxLines of it. A line is never cut: a sentence that goes on to the
// next line reads whole.
std::string firstLines(std::string_view text) {
    constexpr size_t maxLines = 6;
    std::string kept;
    size_t count = 0;
    for (const auto line : split(text, '\n')) {
        // Progress lines are dropped before the blank-line test and do not count towards the
        // limit. For "a", "From x", "b", "", "c" the result is "a" and "b" on two lines: the blank
        // line ends the paragraph because something was already kept.
        if (isProgressLine(line)) continue;
        if (trimmed(line).empty()) {
            // Blank lines before the first kept line are skipped, so a message that follows
            // progress lines and a gap is still found.
            if (count == 0) continue;
            break;
        }
        if (count == maxLines) break;
        if (count++ > 0) kept += '\n';
        kept += line;
    }
    return kept;
}

// The line without the prefix git or the server put before it.
std::string_view withoutPrefix(std::string_view line) {
    // Takes off one prefix, not a chain: "remote: error: x" becomes "error: x".
    for (const std::string_view prefix : {"fatal: ", "error: ", "remote: "})
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    return line;
}

}  // namespace

std::string friendlyGitError(const std::string& output) {
    struct Row {
        std::string_view keyword;
        const char* sentence;
    };
    // Git names the remote's address in its messages, so only its own sign-in failures
    // count, never a word or number anywhere in the text.
    if (reportsAuthenticationFailure(output)) return authenticationFailed;
    // Must come before the table: "! [remote rejected]" also contains "rejected", and the user
    // would be told to pull first when pulling does not answer the server's refusal.
    if (auto refusal = serverRefusal(output)) return *refusal;
    static constexpr Row rows[] = {
        {"non-fast-forward", pushRejected},
        {"rejected", pushRejected},
        {"Could not resolve host", "Can't connect to GitHub. Check your internet connection."},
        {"unable to access", "Can't connect to GitHub. Check your internet connection."},
        {"Permission denied", "You don't have permission to push to this repository."},
        {"not a git repository", "This folder is not a git repository."},
        {"diverged", "Your local and remote branches have diverged. Pull first."},
    };
    // The order of the rows decides, not the position in the output: text with both "rejected" and
    // "diverged" gets the pushRejected sentence.
    for (const auto& row : rows)
        if (contains(output, row.keyword)) return row.sentence;

    // Works on a copy and removes the words anywhere, not just at line starts. The result can be
    // empty, so a caller needs a text of its own for that case, as failureOf in the changed-files
    // listing has.
    std::string rest = output;
    removeAll(rest, "fatal: ");
    removeAll(rest, "error: ");
    return firstLines(trimmed(rest));
}

std::vector<std::string> parseConflictFiles(const std::string& output) {
    static constexpr std::string_view marker = "Merge conflict in ";
    std::vector<std::string> files;
    for (const auto line : split(output, '\n')) {
        // Both the word CONFLICT and the marker are required, so a conflict worded otherwise, such
        // as modify/delete, adds no path. "CONFLICT (content): Merge conflict in src/a b.txt"
        // gives "src/a b.txt", inner blanks kept.
        if (!contains(line, "CONFLICT")) continue;
        const auto at = line.find(marker);
        if (at == std::string_view::npos) continue;
        auto path = line.substr(at + marker.size());
        // White space only, not line breaks: a carriage return stays.
        const auto first = path.find_first_not_of(" \t");
        const auto last = path.find_last_not_of(" \t");
        // With nothing but blanks after the marker, first is npos, which substr would throw on; an
        // empty path is added instead.
        files.emplace_back(first == std::string_view::npos ? std::string_view()
                                                           : path.substr(first, last - first + 1));
    }
    return files;
}

bool reportsAuthenticationFailure(const std::string& output) {
    for (auto line : split(output, '\n')) {
        line = trimmed(line);
        const auto message = withoutPrefix(line);
        // The words must open the message once its prefix is off, so "fatal: Authentication failed
        // for ..." counts, while the same words inside an address or branch name do not.
        if (message.starts_with("Authentication failed") ||
            message.starts_with("could not read Username") ||
            message.starts_with("could not read Password"))
            return true;
        // "unable to access '<address>': The requested URL returned error: 403", and the
        // same after "RPC failed; HTTP 403 curl 22" when the refusal comes mid-transfer.
        for (const std::string_view refused :
             {"The requested URL returned error: 401", "The requested URL returned error: 403"})
            if (line.ends_with(refused)) return true;
    }
    return false;
}

std::string listedFiles(const std::vector<std::string>& files) {
    std::string text;
    for (size_t i = 0; i < files.size(); ++i) {
        // The last name is joined with " and ", the ones before it with commas. An empty list
        // gives an empty text.
        if (i > 0) text += i + 1 == files.size() ? " and " : ", ";
        text += files[i];
    }
    return text;
}

std::string unfinishedWorkRefusal(const UnfinishedWork& work, const std::string& action,
                                  const std::string& retry) {
    const bool one = work.conflicted.size() == 1;
    std::string text = "Nothing was " + action + ": ";
    // With a step set, the conflicted files are an optional extra clause, as a stopped rebase may
    // have none left. With Step::none they are the whole reason, so the list must then hold at
    // least one name.
    if (work.step != UnfinishedWork::Step::none) {
        text += work.step == UnfinishedWork::Step::rebase ? "a rebase" : "a merge";
        text += " started outside Vantry is not finished";
        if (!work.conflicted.empty())
            text += ", and " + listedFiles(work.conflicted) + " still " + (one ? "has" : "have") +
                    " conflicts";
        return text + ". Finish or cancel it in " + terminalPlace + ", then " + retry + " again.";
    }
    return text + listedFiles(work.conflicted) + " still " + (one ? "has" : "have") +
           " conflicts. Keep the right parts of " + (one ? "the file" : "each file") + ", mark " +
           (one ? "it" : "them") + " resolved with git add in " + terminalPlace + ", then " +
           retry + " again.";
}

std::string bothVersionsRefusal(const std::vector<std::string>& files) {
    return "Nothing was committed: " + listedFiles(files) + " still " +
           (files.size() == 1 ? "shows" : "show") +
           " both your version and the team's, between <<<<<<< and >>>>>>> lines. Keep the "
           "right parts and remove those lines, then commit again.";
}

// The reason is appended as it stands, so it should be a full sentence with its own full stop.
std::string committedButNotPushed(const std::string& pushFailure) {
    return "Your changes were committed but not pushed to GitHub: " + pushFailure;
}

// The stash message is quoted so the user can recognise the entry in git stash list; --index also
// restores what was staged.
std::string backupNotPutBack(const std::string& backup) {
    return "Your work could not be put back after the pull. It is kept in the stash as \"" +
           backup + "\": in " + terminalPlace +
           ", git stash pop --index brings it back (git stash list shows it).";
}

// The abort is named first because it returns the repository to its branch as it was before the
// rebase; the stashed work belongs on top of that state.
std::string backupKeptDuringRebase(const std::string& backup) {
    return "The pull was stopped partway, and git's rebase could not be cancelled. Your work "
           "is safe in the stash as \"" +
           backup + "\". In " + terminalPlace +
           ", run git rebase --abort, then git stash pop --index brings your work back.";
}

std::string untrackedInTheWayRefusal(const std::vector<std::string>& files) {
    // One flag picks the singular or plural in each place, so the sentence agrees throughout.
    const bool one = files.size() == 1;
    return "Nothing was pulled: the team's updates add " + listedFiles(files) + ", and you have " +
           (one ? "a file" : "files") +
           " of your own there that git does "
           "not track. Rename or move " +
           (one ? "yours" : "them") + " (a copy outside the project keeps " +
           (one ? "it" : "them") + "), then pull again. Your work is as it was.";
}

std::string alwaysChangedRefusal(const std::vector<std::string>& files) {
    const bool one = files.size() == 1;
    return "Nothing was pulled: git always reports " + listedFiles(files) + " as changed (" +
           (one ? "its" : "their") +
           " line endings are not what .gitattributes asks for), and can't bring in the team's "
           "updates while it does. Your work is as it was. Commit " +
           (one ? "that file" : "those files") + " as git now reads " + (one ? "it" : "them") +
           " (Commit & Push does), then pull again.";
}

std::optional<std::string> serverRefusal(const std::string& output) {
    std::optional<std::string> reason;
    std::string said;
    for (const auto line : split(output, '\n')) {
        const auto text = trimmed(line);
        // The first refused ref gives the reason; later ones are ignored. An empty reason still
        // marks a refusal, which is why it is an optional and not a plain string.
        if (text.starts_with("! [remote rejected]") && !reason) {
            const auto open = text.find(" (");
            // Cuts the text between " (" and the final ")". In "! [remote rejected] main -> main
            // (pre-receive hook declined)", open is 32 and the size 60, so 25 characters are taken
            // from 34.
            reason = open == std::string_view::npos || !text.ends_with(')')
                         ? std::string()
                         : std::string(text.substr(open + 2, text.size() - open - 3));
        } else if (text.starts_with("remote: error: ")) {
            // 15 is the length of "remote: error: ". These lines are gathered wherever they stand,
            // since the server's explanation usually comes before the rejected line.
            said += (said.empty() ? "" : " ") + std::string(trimmed(text.substr(15)));
        }
    }
    // Server messages alone are no refusal: without a rejected ref they are dropped and the caller
    // goes on to its other readings.
    if (!reason) return std::nullopt;
    std::string sentence = "The server refused the push";
    if (!reason->empty()) sentence += " (" + *reason + ")";
    sentence += ".";
    if (!said.empty()) sentence += " It said: " + said;
    return sentence;
}

// The reason follows as a sentence of its own, so it should be complete and end with its own full
// stop.
std::string backupNotTaken(const std::string& reason) {
    return "Nothing was pulled: your work could not be kept safe first. " + reason;
}

}  // namespace vantry::GitErrorText
