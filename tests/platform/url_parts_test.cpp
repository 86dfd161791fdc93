#include "platform/url_parts.h"

#include <gtest/gtest.h>

using vantry::UrlParts;

// What reaches the log of an opened URL: scheme, host and path, never the query, the
// fragment, user info or a port.
TEST(UrlParts, RedactedFormKeepsOnlySchemeHostAndPath) {
    struct Case {
        const char* url;
        const char* logged;
    };
    const Case cases[] = {
        {"fendro://github-callback?code=x&state=y", "fendro://github-callback"},
        {"fendro://github-callback/done?code=x#state=y", "fendro://github-callback/done"},
        {"fendro://github-callback#code=x?state=y", "fendro://github-callback"},
        {"https://user:secret@example.com:8443/a/b?token=1", "https://example.com/a/b"},
        {"http://[::1]:3000/path?x", "http://[::1]/path"},
        {"FENDRO://GitHub-Callback/Path", "FENDRO://GitHub-Callback/Path"},
        {"mailto:someone@example.com?subject=hi", "mailto:someone@example.com"},
        {"fendro://", "fendro://"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlParts::split(c.url).redacted(), c.logged) << c.url;
    }
}

TEST(UrlParts, SplitsAuthorityAndPathAsWritten) {
    const UrlParts parts = UrlParts::split("Fendro://user@Github-Callback:99/x/y?q#f");
    EXPECT_TRUE(parts.hasAuthority);
    EXPECT_EQ(parts.scheme, "Fendro");
    EXPECT_EQ(parts.host, "Github-Callback");
    EXPECT_EQ(parts.path, "/x/y");

    const UrlParts opaque = UrlParts::split("fendro:github-callback");
    EXPECT_FALSE(opaque.hasAuthority);
    EXPECT_EQ(opaque.host, "");
}
