#pragma once

#include <string>

#include "platform/observable.h"

namespace vantry {

// The user's GitHub account: sign-in state, user and repositories.
class GitHubAuthManager : public Observable {
  public:
    static GitHubAuthManager& shared();

    // True when the URL's scheme is exactly "fendro" and its host exactly "github-callback".
    static bool isGitHubCallback(const std::string& url);

    // Finishes the sign-in from the callback's query.
    void handleCallback(const std::string& url);
};

}  // namespace vantry
