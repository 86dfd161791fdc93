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

// The sentence for a failed command's output: the first keyword found (case-sensitive)
// chooses it; without one, the output without "fatal: " and "error: ", trimmed, and cut
// to its first 100 characters.
std::string friendlyGitError(const std::string& output);

// The paths after "Merge conflict in " on the output's CONFLICT lines, in order.
std::vector<std::string> parseConflictFiles(const std::string& output);

// Whether the output names a refused sign-in ("Authentication", "403" or "401").
bool mentionsAuthentication(const std::string& output);

}  // namespace GitErrorText

}  // namespace vantry
