#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantry {

// The git credential helper that hands the GitHub token to git: a small script under
// $XDG_DATA_HOME/Fendro/git-credential-fendro that reads the token from the Secret Service
// each time git asks, so the file itself never holds it. It answers only git's "get" for
// https and the GitHub host, so no other remote (a foreign one, a submodule's) ever sees
// the token.
class GitCredentialHelper {
  public:
    // The helper's path (whether or not it exists).
    static std::filesystem::path path();

    // The "-c" options that make one git command use the helper for GitHub only, with the
    // user's own helpers reset for that command (so no other helper stores the token).
    // Empty when the helper does not exist (or the GitHub address names no host).
    static std::vector<std::string> gitConfigArguments();

    // The configuration key that names the helper for GitHub alone:
    // "credential.https://github.com.helper".
    static std::string configKey();

    // The helper as git's configuration names it: its path quoted for the shell git runs
    // it through, so a blank in the path cannot split it.
    static std::string configValue();

    // Writes the script, replacing an earlier one atomically, owner-only and executable
    // (0700). Returns false with the reason in error.
    static bool install(std::string* error);

    // Deletes the script, ignoring every failure (a missing file included); its folder stays.
    static void remove();
};

}  // namespace vantry
