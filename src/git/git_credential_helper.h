#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantry {

// The git credential helper that hands the GitHub token to git: a small script under
// $XDG_DATA_HOME/Fendro/git-credential-fendro that reads the token from the Secret Service
// each time git asks, so the file itself never holds it.
class GitCredentialHelper {
  public:
    // The helper's path (whether or not it exists).
    static std::filesystem::path path();

    // The "-c" options that make one git command use the helper for GitHub only, with the
    // user's own helpers reset for that command (so no other helper stores the token).
    // Empty when the helper does not exist.
    static std::vector<std::string> gitConfigArguments();
};

}  // namespace vantry
