#include "platform/shown_name.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantry;

// Every character that would reorder a name or break its line is drawn as a mark, in the
// place it is stored; everything else is the name as it is.
TEST(ShownName, DirectionControlsAndLineBreaksBecomeVisibleMarks) {
    const struct {
        const char* name;
        std::string stored;
        std::string shown;
    } cases[] = {
        {"a plain name", "header.tsx", "header.tsx"},
        {"right-to-left override", "rlo\u202Egnp.js", "rlo<U+202E>gnp.js"},
        {"every embedding and override", "\u202Aa\u202Bb\u202Cc\u202Dd\u202E",
         "<U+202A>a<U+202B>b<U+202C>c<U+202D>d<U+202E>"},
        {"every isolate", "\u2066a\u2067b\u2068c\u2069", "<U+2066>a<U+2067>b<U+2068>c<U+2069>"},
        {"direction marks", "a\u200Eb\u200Fc\u061C", "a<U+200E>b<U+200F>c<U+061C>"},
        {"line feed", "two\nlines.css", "two\u240Alines.css"},
        {"carriage return", "back\rover.md", "back\u240Dover.md"},
        {"both, and a tab", "a\r\n\tb", "a\u240D\u240A\u2409b"},
        {"other line breaks", "a\u2028b\u2029c\u0085d", "a<U+2028>b<U+2029>c<U+0085>d"},
        {"other controls", std::string("a\x1b[31m\x7f", 7), "a\u241B[31m\u2421"},
        {"bytes that are not UTF-8", "caf\xe9\xff.js", "caf\uFFFD\uFFFD.js"},
        {"right-to-left letters stay", "\u05E9\u05DC\u05D5\u05DD.js",
         "\u05E9\u05DC\u05D5\u05DD.js"},
        {"accents and emoji stay", "e\u0301t\u00E9 \U0001F680", "e\u0301t\u00E9 \U0001F680"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownName(c.stored), c.shown);
    }
}
