#include "project/utf8_stream_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantry;

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

std::string replacements(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += kReplacement;
    return text;
}

std::string decodePieces(const std::vector<std::string>& pieces) {
    Utf8StreamDecoder decoder;
    std::string text;
    for (const auto& piece : pieces) text += decoder.decode(piece);
    return text + decoder.finish();
}

TEST(Utf8StreamDecoder, JoinsCharactersSplitAcrossPiecesAtEveryCut) {
    // Two-, three- and four-byte characters between ASCII; every way of cutting the stream
    // in two gives the same text back.
    const std::string text = "caf\xC3\xA9 \xE2\x9E\x9C Local: \xF0\x9F\x9A\x80 ok";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        EXPECT_EQ(decodePieces({text.substr(0, cut), text.substr(cut)}), text) << "cut " << cut;
    }
    // One byte at a time.
    std::vector<std::string> bytes;
    for (char c : text) bytes.emplace_back(1, c);
    EXPECT_EQ(decodePieces(bytes), text);
}

TEST(Utf8StreamDecoder, ReplacesInvalidBytesAndKeepsTheRest) {
    struct Case {
        std::vector<std::string> pieces;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"a\xFF"
          "b"},
         "a" + kReplacement + "b"},
        {{"a\xC0\xAF"
          "b"},
         "a" + replacements(2) + "b"},            // overlong
        {{"\xED\xA0\x80"}, replacements(3)},      // surrogate
        {{"\xF4\x90\x80\x80"}, replacements(4)},  // above U+10FFFF
        // A character cut short by a new one: the broken start is replaced, the next kept.
        {{"x\xE2\x9E", "\xC3\xA9y"}, "x" + kReplacement + "\xC3\xA9y"},
        // The stream ends inside a character.
        {{"end\xF0\x9F"}, "end" + kReplacement},
        {{"\x80"
          "abc"},
         kReplacement + "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodePieces(c.pieces), c.expected);
}

TEST(Utf8StreamDecoder, HoldsBackOnlyTheUnfinishedCharacter) {
    Utf8StreamDecoder decoder;
    EXPECT_EQ(decoder.decode("ready \xE2\x9E"), "ready ");
    EXPECT_EQ(decoder.decode("\x9C"), "\xE2\x9E\x9C");
    EXPECT_EQ(decoder.finish(), "");
}

}  // namespace
