#include "platform/credential_redaction.h"

#include <gtest/gtest.h>

using namespace vantry;

TEST(CredentialRedaction, UserInformationOfEveryUrlIsReplaced) {
    struct Case {
        const char* text;
        const char* redacted;
    };
    const Case cases[] = {
        {"fatal: unable to access 'https://oauth2:gho_abc@github.com/a/b.git/': 403",
         "fatal: unable to access 'https://***@github.com/a/b.git/': 403"},
        {"https://user@host/x and http://u:p@other:8080/y",
         "https://***@host/x and http://***@other:8080/y"},
        {"https://u:p@ss@host/path", "https://***@host/path"},  // a stray '@' in the password
        {"https://host/path@not-user-info", "https://host/path@not-user-info"},
        {"Cloning into '/home/ada/shop'...\n", "Cloning into '/home/ada/shop'...\n"},
        {"mail ada@example.com", "mail ada@example.com"},
        {"://x@y", "://x@y"},  // no scheme before it
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(redactUrlCredentials(c.text), c.redacted) << c.text;
}
