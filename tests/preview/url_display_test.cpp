#include "preview/url_display.h"

#include <gtest/gtest.h>

using namespace vantry;

TEST(UrlDisplay, LocalAddressesLoseTheirSchemeAndOtherTextsStayAsTheyAre) {
    const struct {
        const char* address;
        const char* shown;
    } cases[] = {
        {"http://localhost:3000/", "localhost:3000/"},
        {"http://127.0.0.1:5173/about?tab=1#top", "localhost:5173/about"},
        {"http://localhost", "localhost/"},
        {"https://localhost:8443/a/b/", "localhost:8443/a/b/"},
        {"http://user:secret@localhost:3000/x", "localhost:3000/x"},
        {"http://localhost:3000/a%20b", "localhost:3000/a%20b"},
        {"http://localhost:80/", "localhost:80/"},
        // Only those two host texts, compared exactly.
        {"http://LOCALHOST:3000/", "http://LOCALHOST:3000/"},
        {"http://127.0.0.2:3000/", "http://127.0.0.2:3000/"},
        {"http://[::1]:3000/", "http://[::1]:3000/"},
        {"https://example.com/path?q=1", "https://example.com/path?q=1"},
        {"file:///tmp/index.html", "file:///tmp/index.html"},
        {"about:blank", "about:blank"},
        {"localhost:3000/about", "localhost:3000/about"},
        {"not a url", "not a url"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(displayURL(c.address), c.shown);
    }
}
