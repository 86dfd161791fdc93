// The diff view's lines as built from git's output: kinds, numbers and texts, the bounded
// start of a long line with the count of what is left out, the pieces git's output comes in,
// and binary files.
#include "git_rules/diff_listing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "git_rules/diff_listing_builder.h"

using namespace vantry;
using Type = DiffLineType;

namespace {

// One line of a listing as a plain value, so a whole listing can be compared with == in one step.
// The hidden count defaults to 0, which lets expected rows leave it out.
struct Shown {
    Type type;
    std::optional<int> oldLine, newLine;
    std::string text;
    std::uint64_t hidden = 0;
    bool operator==(const Shown&) const = default;
};

// GoogleTest uses this to print rows that differ. A missing line number prints as -1, and the text
// is cut to 40 bytes because some rows here are a thousand characters long.
std::ostream& operator<<(std::ostream& os, const Shown& line) {
    return os << static_cast<int>(line.type) << " " << line.oldLine.value_or(-1) << "/"
              << line.newLine.value_or(-1) << " '" << line.text.substr(0, 40) << "' +"
              << line.hidden;
}

std::vector<Shown> shown(const DiffListing& listing) {
    std::vector<Shown> lines;
    for (std::size_t index = 0; index < listing.lineCount(); ++index) {
        const auto& line = listing.line(index);
        // The text is copied into the row, so the rows stay valid after the listing is gone, as
        // when shown() is given a temporary.
        lines.push_back({line.type, line.oldLineNumber, line.newLineNumber,
                         std::string(listing.text(index)), line.hiddenCharacters});
    }
    return lines;
}

// The listing of the output given in pieces of the size.
DiffListing inPieces(const std::string& output, std::size_t size) {
    // The size must be above zero, or the loop below would never advance. The last piece may be
    // shorter, since substr stops at the end of the output.
    DiffListingBuilder builder;
    for (std::size_t at = 0; at < output.size(); at += size)
        builder.append(std::string_view(output).substr(at, size));
    // The builder counts the bytes it was given, including headers and the cut part of long lines
    // that do not reach the listing.
    EXPECT_EQ(builder.bytesRead(), output.size());
    return builder.finish();
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string result;
    result.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

// One character in two bytes, so counts of bytes and of characters differ.
const std::string eAcute = "\xC3\xA9";
const std::string replacement = "\xEF\xBF\xBD";

}  // namespace

TEST(DiffListing, KindsNumbersAndTexts) {
    const auto listing = DiffListing::of(
        "diff --git a/a.ts b/a.ts\nindex 1..2 100644\n--- a/a.ts\n+++ b/a.ts\n"
        "@@ -9,3 +9,3 @@ intro\n keep\n-old\n+new\n\\ No newline at end of file\n");
    EXPECT_FALSE(listing.binary());
    EXPECT_EQ(shown(listing), (std::vector<Shown>{
                                  {Type::hunkHeader, {}, {}, "@@ -9,3 +9,3 @@ intro"},
                                  {Type::context, 9, 9, "keep"},
                                  {Type::removed, 10, {}, "old"},
                                  {Type::added, {}, 10, "new"},
                              }));
    // The header is the widest line here, with 21 characters; the others have at most 4.
    EXPECT_EQ(listing.widestLine(), std::string("@@ -9,3 +9,3 @@ intro").size());
}

TEST(DiffListing, EveryLineStaysOneLineOfValidText) {
    struct Case {
        const char* name;
        std::string content;  // of an added line
        std::string text;
    };
    // The explicit length 4 keeps the NUL and the byte after it, where a plain literal would end
    // at the NUL. Invalid bytes are replaced one for one, so the two bytes of the sequence cut
    // short give two replacement characters.
    const Case cases[] = {
        {"NUL and a byte that is not UTF-8", std::string("a\0b\xFF", 4),
         "a" + replacement + "b" + replacement},
        {"a CRLF line loses its carriage return", "crlf\r", "crlf"},
        {"a carriage return inside the line", "a\rb", "a" + replacement + "b"},
        {"the paragraph separator", "a\xE2\x80\xA9z", "a" + replacement + "z"},
        {"a sequence cut short", "cut \xE2\x9E", "cut " + replacement + replacement},
        {"UTF-8 kept as it is", "caf" + eAcute + " \xF0\x9F\x98\x80",
         "caf" + eAcute + " \xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        const auto listing = DiffListing::of("@@ -1 +1 @@\n+" + c.content + "\n");
        // Two lines, the header and the added one, prove that no carriage return or separator
        // inside the content split it.
        ASSERT_EQ(listing.lineCount(), 2u) << c.name;
        EXPECT_EQ(listing.text(1), c.text) << c.name;
        // A replaced byte or a dropped carriage return does not count as hidden.
        EXPECT_EQ(listing.line(1).hiddenCharacters, 0u) << c.name;
    }
}

TEST(DiffListing, ALongLineKeepsItsStartAndCountsTheRest) {
    // This local name hides the helper shown() inside this test.
    const std::size_t shown = DiffListing::shownCharacters;
    struct Case {
        const char* name;
        std::string content;
        std::string text;
        std::uint64_t hidden;
    };
    // The limit counts characters, not bytes, and the expected numbers fix it at 1000: 3000
    // two-byte characters leave 2000 hidden and 1500 four-byte ones leave 500. The carriage return
    // of the CRLF line is not counted, so 5000 letters leave 4000. In the last case two invalid
    // bytes and one valid character make 3.
    const Case cases[] = {
        {"exactly as long as is shown", std::string(shown, 'x'), std::string(shown, 'x'), 0},
        {"one character more", std::string(shown + 1, 'x'), std::string(shown, 'x'), 1},
        {"two-byte characters", repeated(eAcute, 3000), repeated(eAcute, shown), 2000},
        {"a CRLF line", std::string(5000, 'y') + "\r", std::string(shown, 'y'), 4000},
        {"four-byte characters cut across the kept start", repeated("\xF0\x9F\x98\x80", 1500),
         repeated("\xF0\x9F\x98\x80", shown), 500},
        {"bytes that are not UTF-8 count one each", std::string(shown, 'z') + "\xFF\xFE" + eAcute,
         std::string(shown, 'z'), 3},
    };
    for (const auto& c : cases) {
        const std::string output = "@@ -1 +1 @@\n-" + c.content + "\n+short\n";
        // The whole output at once, then single bytes, which split every multi-byte character,
        // then sevens, which drift against characters of two and four bytes. The kept start and
        // the hidden count must not depend on where the cuts fall.
        for (const std::size_t piece : {output.size(), std::size_t{1}, std::size_t{7}}) {
            const auto listing = inPieces(output, piece);
            ASSERT_EQ(listing.lineCount(), 3u) << c.name;
            EXPECT_EQ(listing.text(1), c.text) << c.name << ", pieces of " << piece;
            EXPECT_EQ(listing.line(1).hiddenCharacters, c.hidden)
                << c.name << ", pieces of " << piece;
            EXPECT_EQ(listing.text(2), "short");
            // The long line before it is a removed one, which does not move the new counter, so
            // this line is number 1.
            EXPECT_EQ(listing.line(2).newLineNumber, 1);
        }
    }
    EXPECT_EQ(DiffListing::hiddenText(0), "");
    EXPECT_EQ(DiffListing::hiddenText(1), "... 1 more character");
    EXPECT_EQ(DiffListing::hiddenText(20971520), "... 20971520 more characters");
}

TEST(DiffListing, AHugeLineCostsItsShownStart) {
    // 20 MB on one line, given in the pieces a pipe gives.
    const std::string line(20 * 1024 * 1024, 'w');
    DiffListingBuilder builder;
    builder.append("@@ -1 +1 @@\n+");
    for (std::size_t at = 0; at < line.size(); at += 65536)
        builder.append(std::string_view(line).substr(at, 65536));
    builder.append("\n");
    const auto listing = builder.finish();
    ASSERT_EQ(listing.lineCount(), 2u);
    EXPECT_EQ(listing.text(1), std::string(DiffListing::shownCharacters, 'w'));
    EXPECT_EQ(listing.line(1).hiddenCharacters, line.size() - DiffListing::shownCharacters);
    // The width includes the note about the hidden rest: 1000 shown characters, one more, and the
    // 28 of "... 20970520 more characters", which makes 1029.
    EXPECT_EQ(listing.widestLine(),
              DiffListing::shownCharacters + 1 +
                  DiffListing::hiddenText(line.size() - DiffListing::shownCharacters).size());
}

TEST(DiffListing, AnyPiecesGiveTheSameListing) {
    // Puts the hard spots into one output: a CRLF line, a long line mixing characters of two and
    // four bytes, invalid bytes right before a newline, a long hunk header, an empty removed line
    // and a last line without a newline.
    const std::string output =
        "diff --git a/t.txt b/t.txt\nindex 1..2 100644\n--- a/t.txt\n+++ b/t.txt\n"
        "@@ -1,3 +1,3 @@\n caf" +
        eAcute + "\r\n-" + repeated(eAcute + "\xF0\x9F\x98\x80", 700) + "\n+\xFF\xE2\x82\n" +
        "@@ -40 +40 @@ " + std::string(5000, 'h') + "\n-\n+last";
    const auto whole = shown(DiffListing::of(output));
    ASSERT_EQ(whole.size(), 7u);
    EXPECT_EQ(whole[0].text, "@@ -1,3 +1,3 @@");
    EXPECT_EQ(whole[1].text, "caf" + eAcute);
    // 700 pairs are 1400 characters, of which 1000 are shown.
    EXPECT_EQ(whole[2].hidden, 400u);
    EXPECT_EQ(whole[3].text, replacement + replacement + replacement);
    // Hunk headers are cut like other lines: the part before the h's has 14 characters, so 5014 -
    // 1000 = 4014 are hidden.
    EXPECT_EQ(whole[4].hidden, 5000u + 14 - DiffListing::shownCharacters);
    EXPECT_EQ(whole[5], (Shown{Type::removed, 40, {}, ""}));
    // No newline follows this line, so finish() has to deliver what is still pending.
    EXPECT_EQ(whole[6], (Shown{Type::added, {}, 40, "last"}));
    for (const std::size_t piece : {1, 2, 3, 5, 64, 4096}) {
        EXPECT_EQ(shown(inPieces(output, piece)), whole) << "pieces of " << piece;
    }
}

TEST(DiffListing, ABinaryFileHasNoLines) {
    const auto listing = DiffListing::of(
        "diff --git a/photo.bin b/photo.bin\nindex 3b18e51..a5c1f12 100644\n"
        "Binary files a/photo.bin and b/photo.bin differ\n");
    EXPECT_TRUE(listing.binary());
    EXPECT_EQ(listing.lineCount(), 0u);
    // A listing with ordinary hunks must not be flagged as binary.
    EXPECT_FALSE(DiffListing::of("@@ -1 +1 @@\n-a\n+b\n").binary());
}
