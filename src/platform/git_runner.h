#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vantry {

// Runs /usr/bin/git with an argument list (never a shell) in a folder and returns its
// output as text. Every git child gets LC_ALL=C (callers read git's English words),
// GIT_TERMINAL_PROMPT=0 (nobody can answer a password prompt) and GIT_LITERAL_PATHSPECS=1
// (a file named app/[id]/page.tsx is that file, not a pattern). Output that is not valid
// UTF-8 loses only its bad bytes. Blocks: call it off the main thread.
namespace GitRunner {

inline constexpr const char* gitExecutable = "/usr/bin/git";
// Long enough for any local command; a network command that stalls is stopped here.
inline constexpr std::chrono::seconds defaultTimeout{30};

struct Result {
    std::string output;    // standard output, then standard error when asked for
    bool started = false;  // false when git could not be started
    bool timedOut = false;
    int exitStatus = -1;      // exit status, or -1 when git did not exit normally
    std::string launchError;  // why git could not be started
};

Result run(const std::vector<std::string>& arguments, const std::string& folder,
           bool includeStderr = false, std::chrono::milliseconds timeout = defaultTimeout);

// Replaces every byte sequence that is not valid UTF-8 with U+FFFD, keeping the rest.
std::string lossyUtf8(const std::string& bytes);

}  // namespace GitRunner

}  // namespace vantry
