#include "preview/resolve_typed_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace vantry;

TEST(ResolveTypedAddress, PathsTakeTheCurrentHostAndPortOthersGetHttpInFront) {
    const struct {
        const char* typed;
        const char* current;
        std::optional<std::string> expected;
    } cases[] = {
        {"/about", "http://localhost:3000/", "http://localhost:3000/about"},
        {"/about?tab=2#top", "http://localhost:3000/x/y", "http://localhost:3000/about?tab=2#top"},
        // Always http, whatever the current page uses.
        {"/about", "https://example.test:8443/start", "http://example.test:8443/about"},
        {"/about", "http://[::1]:5173/", "http://[::1]:5173/about"},
        // No explicit port, no host, or no current address: the bare path.
        {"/about", "http://localhost/", "/about"},
        {"/about", "", "/about"},
        {"/about", "file:///tmp/index.html", "/about"},
        {"/about", "not a url at all", "/about"},
        {"localhost:5173", "http://localhost:3000/", "http://localhost:5173"},
        {"localhost:3000/about", "", "http://localhost:3000/about"},
        {"http://localhost:3000/a", "https://other:1/", "http://localhost:3000/a"},
        {"https://example.test/x", "", "https://example.test/x"},
        // Any other scheme gets the prefix too; the prefix test is exact, case included.
        {"ftp://host/x", "", "http://ftp://host/x"},
        {"HTTP://host/", "", "http://HTTP://host/"},
        // Used as typed: surrounding blanks are not trimmed, so the text is no URL.
        {" localhost:3000", "", std::nullopt},
        {"localhost:3000 ", "", std::nullopt},
        {"local host:3000", "", std::nullopt},
        {"localhost:3000/a<b>", "", std::nullopt},
        {"localhost:3000/%zz", "", std::nullopt},
        {"localhost:99999/", "", std::nullopt},
        {"/a b", "http://localhost:3000/", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveTypedAddress(c.typed, c.current), c.expected)
            << "typed '" << c.typed << "' at '" << c.current << "'";
    }
}
