/*
 * Checks that text is counted and cut by the characters a reader sees, which may span several
 * bytes or code points. One table tests prefixes of a given count, the other tests the byte
 * offsets between characters and the length that follows from them.
 */
#include "platform/perceived_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantry;

namespace {

struct PrefixCase {
    const char* name;
    std::string text;
    std::size_t count;
    std::string expected;
};

TEST(PerceivedTextTest, CountsCharactersAsAReaderSeesThem) {
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string germany = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    const std::string france = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    const std::string thumbsUpTone = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    // Expected prefixes are whole characters: a count of 2 on the joined emoji case keeps the
    // entire emoji and the a after it. The last literal is written in two parts because a hex
    // escape would otherwise take the following b as one more digit.
    const std::vector<PrefixCase> cases = {
        {"plain", "hello world", 5, "hello"},
        {"shorter text whole", "hi", 50, "hi"},
        {"nothing", "hello", 0, ""},
        {"precomposed accent", "h\xC3\xA9llo", 2, "h\xC3\xA9"},
        {"combining accent", "he\xCC\x81llo", 2, "he\xCC\x81"},
        {"joined emoji", family + "ab", 2, family + "a"},
        {"flags pair up", germany + france, 1, germany},
        {"skin tone", thumbsUpTone + "x", 1, thumbsUpTone},
        {"variation selector", "\xE2\x9D\xA4\xEF\xB8\x8Fz", 1, "\xE2\x9D\xA4\xEF\xB8\x8F"},
        {"hangul jamo", "\xE1\x84\x80\xE1\x85\xA1z", 1, "\xE1\x84\x80\xE1\x85\xA1"},
        {"crlf", "\r\nx", 1, "\r\n"},
        {"line feeds apart", "\n\nx", 1, "\n"},
        {"invalid bytes replaced",
         "a\xFF"
         "b",
         2, "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(perceivedPrefix(c.text, c.count), c.expected) << c.name;
}

TEST(PerceivedTextTest, LengthAndBoundariesFollowTheSameCharacters) {
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string flags = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::size_t> boundaries;
    };
    // Offsets count bytes. The joined emoji takes 18, so its boundaries are 0, 1, 19 and 20; each
    // flag indicator takes 4, so a pair ends at 8 and the single one at 12.
    const std::vector<Case> cases = {
        {"empty", "", {0}},
        {"ascii", "ab", {0, 1, 2}},
        {"combining accent", "e\xCC\x81x", {0, 3, 4}},
        {"joined emoji", "a" + family + "b", {0, 1, 1 + family.size(), 2 + family.size()}},
        // A third indicator that finds no partner stands alone.
        {"odd flag run", flags, {0, 8, 12}},
        {"crlf", "a\r\nb", {0, 1, 3, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(perceivedBoundaries(c.text), c.boundaries) << c.name;
        // Boundaries include both the start and the end, so there is one more of them than
        // characters: empty text has {0} and length 0.
        EXPECT_EQ(perceivedLength(c.text), c.boundaries.size() - 1) << c.name;
    }
}

}  // namespace
