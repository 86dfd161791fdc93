#include "git/github_auth_manager.h"

#include "platform/url_parts.h"

namespace vantry {

GitHubAuthManager& GitHubAuthManager::shared() {
    static GitHubAuthManager instance;
    return instance;
}

bool GitHubAuthManager::isGitHubCallback(const std::string& url) {
    // Read from the text as written: a URL parser would lower-case the scheme, and the
    // comparison is meant to be exact.
    const UrlParts parts = UrlParts::split(url);
    return parts.hasAuthority && parts.scheme == "fendro" && parts.host == "github-callback";
}

void GitHubAuthManager::handleCallback(const std::string&) {
}  // the OAuth exchange arrives with GitHub sign-in

}  // namespace vantry
