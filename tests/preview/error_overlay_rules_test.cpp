#include "preview/error_overlay_rules.h"

#include <gtest/gtest.h>

using namespace vantry;

TEST(ErrorOverlayRules, TheSummaryIsTheFirstLineWithAnErrorKeyword) {
    const struct {
        const char* name;
        std::string error;
        std::string summary;
    } cases[] = {
        {"keyword on the second line, trimmed", "Compiling...\n  SyntaxError: Unexpected token  ",
         "SyntaxError: Unexpected token"},
        {"tabs and no-break spaces are trimmed too", "x\n\t\xC2\xA0TypeError: a is undefined\t",
         "TypeError: a is undefined"},
        {"Error with a colon matches", "[vite] starting\nError: boom", "Error: boom"},
        {"ERROR: in capitals matches", "one\nERROR: loud", "ERROR: loud"},
        {"Cannot find module", "a\nCannot find module 'x'", "Cannot find module 'x'"},
        {"Module not found", "a\nModule not found: ./y", "Module not found: ./y"},
        {"Error without its colon does not match", "first line\nError happened", "first line"},
        {"no keyword keeps the first line untrimmed", "  plain text  \nmore", "  plain text  "},
        {"leading empty lines are skipped", "\n\nsecond\nthird", "second"},
        {"a line of spaces is a line", "\n   \nsomething", "   "},
        {"the first matching line wins", "x\nerror: one\nerror: two", "error: one"},
        {"empty text", "", ""},
        {"only line feeds give the text itself", "\n\n\n", "\n\n\n"},
        {"CR LF does not split", "Building\r\nSyntaxError: x  ", "Building\r\nSyntaxError: x"},
        {"CR LF without keyword stays one line", "a\r\nb", "a\r\nb"},
        {"a lone CR is no line break either", "a\rError: b", "a\rError: b"},
        {"full Unicode lower-casing", "x\nSYNTAXERROR \xC3\x84", "SYNTAXERROR \xC3\x84"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorSummaryLine(c.error), c.summary);
    }
}

TEST(ErrorOverlayRules, DetailsAreOfferedAboveOneHundredPerceivedCharacters) {
    // Thumbs up with a skin tone: two code points, eight bytes, one character.
    const std::string thumbs = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    // A flag: two regional indicators, one character.
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    const struct {
        std::string error;
        bool details;
    } cases[] = {
        {"", false},
        {std::string(100, 'x'), false},
        {std::string(101, 'x'), true},
        {std::string(99, 'x') + thumbs, false},
        {std::string(99, 'x') + thumbs + thumbs, true},
        {std::string(99, 'x') + flag, false},
        {std::string(98, 'x') + "\r\n" + "y", false},  // CR LF is one character
        {std::string(100, '\n'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.size());
        EXPECT_EQ(errorHasDetails(c.error), c.details);
    }
}

TEST(ErrorOverlayRules, TheServersErrorComesBeforeTheAgents) {
    EXPECT_EQ(canvasErrorText("server", "agent"), "server");
    EXPECT_EQ(canvasErrorText(std::nullopt, "agent"), "agent");
    EXPECT_EQ(canvasErrorText(std::string(), "agent"), "") << "an empty server error still wins";
    EXPECT_EQ(canvasErrorText(std::nullopt, std::nullopt), std::nullopt);
}
