#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantry {

class GitCancellation;

// Runs /usr/bin/git with an argument list (never a shell) in a folder and returns how it
// ended with everything it printed. Every git child gets LC_ALL=C (callers read git's
// English words), GIT_TERMINAL_PROMPT=0 (nobody can answer a password prompt),
// GIT_LITERAL_PATHSPECS=1 (a file named app/[id]/page.tsx is that file, not a pattern) and
// GIT_OPTIONAL_LOCKS=0 (a status query never holds the index lock a commit needs), and the
// options that fix the format of what it prints (see commandLine), so that the user's own
// git configuration cannot change what Vantry reads. Blocks: call it off the main thread.
namespace GitRunner {

inline constexpr const char* gitExecutable = "/usr/bin/git";
// Long enough for any local command; a network command that stalls is stopped here.
inline constexpr std::chrono::seconds defaultTimeout{30};

// How one run of git ended. Standard output and error are bytes as git wrote them: file
// names in them need not be UTF-8.
struct Result {
    bool started = false;     // false when git could not be started
    std::string launchError;  // why git could not be started
    bool timedOut = false;    // stopped after the time limit
    bool cancelled = false;   // stopped, or never started, because its owner cancelled
    int exitStatus = -1;      // exit status, or -1 when git did not exit by itself
    std::string standardOutput;
    std::string standardError;

    // Started, exited by itself, with status 0.
    bool succeeded() const { return started && !timedOut && !cancelled && exitStatus == 0; }
    // Standard output as UTF-8 text (bytes that are not UTF-8 become U+FFFD).
    std::string outputText() const;
    // Standard output followed by standard error, as text: what a terminal would show.
    std::string combinedText() const;
};

struct Options {
    std::chrono::milliseconds timeout = defaultTimeout;
    // When given, cancelling it stops this run (or keeps it from starting).
    std::shared_ptr<GitCancellation> cancellation = nullptr;
    // Further variables for this run (GIT_CEILING_DIRECTORIES, ...); the fixed ones above
    // always win.
    std::map<std::string, std::string> environment = {};
    // When given, standard output goes here in pieces as git writes it, in order, on a
    // reader thread, instead of into Result::standardOutput: a reader that keeps only what
    // it needs holds no more than a piece of a large output. Not called once run returns.
    std::function<void(std::string_view bytes)> onStandardOutput = nullptr;
};

Result run(const std::vector<std::string>& arguments, const std::string& folder,
           const Options& options = {});

// The arguments git is given for the caller's: the fixed output-format settings first, then
// the caller's own leading options ("-c name=value"), the subcommand, the format options of
// that subcommand (no external diff program, no colour for diff, log and show), and the rest.
std::vector<std::string> commandLine(const std::vector<std::string>& arguments);

// The subcommand of the arguments: the first that is not an option or an option's value
// ("push" of "-c name=value push origin"); empty when there is none.
std::string subcommand(const std::vector<std::string>& arguments);

// Replaces every byte sequence that is not valid UTF-8 with U+FFFD, keeping the rest.
std::string lossyUtf8(const std::string& bytes);

}  // namespace GitRunner

}  // namespace vantry
