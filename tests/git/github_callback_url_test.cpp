/*
 * Runs a table of URLs through the static isGitHubCallback, which needs no account, server or main
 * loop.
 */
#include <gtest/gtest.h>

#include "git/github_auth_manager.h"

using vantry::GitHubAuthManager;

// Only the sign-in callback goes to the account object: scheme and host compared exactly.
TEST(GitHubAuthManagerCallbackUrl, MatchesSchemeAndHostExactly) {
    struct Case {
        const char* url;
        bool isCallback;
    };
    // The host may be followed by the end of the URL, a slash, a question mark or a hash sign. A
    // longer host such as github-callback.example.com is refused although it starts with the same
    // text.
    const Case cases[] = {
        {"fendro://github-callback?code=x&state=y", true},
        {"fendro://github-callback", true},
        {"fendro://github-callback/?error=access_denied", true},
        {"fendro://github-callback#code=x", true},
        {"FENDRO://github-callback?code=x", false},
        {"Fendro://github-callback?code=x", false},
        {"fendro://GitHub-Callback?code=x", false},
        {"fendro://other?code=x", false},
        {"https://github-callback?code=x", false},
        {"fendro://github-callback.example.com?code=x", false},
        {"fendro:github-callback?code=x", false},
        {"xfendro://github-callback", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GitHubAuthManager::isGitHubCallback(c.url), c.isCallback) << c.url;
    }
}
