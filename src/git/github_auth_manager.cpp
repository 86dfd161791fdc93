#include "git/github_auth_manager.h"

#include <glib.h>

namespace vantry {

GitHubAuthManager& GitHubAuthManager::shared() {
    static GitHubAuthManager instance;
    return instance;
}

bool GitHubAuthManager::isGitHubCallback(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return false;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    const bool matches = scheme && host && std::string(scheme) == "fendro" &&
                         std::string(host) == "github-callback";
    g_uri_unref(uri);
    return matches;
}

void GitHubAuthManager::handleCallback(const std::string&) {}  // the OAuth exchange arrives with GitHub sign-in

}  // namespace vantry
