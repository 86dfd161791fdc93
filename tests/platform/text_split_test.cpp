/*
 * Checks splitting by a separator, picking the non-empty lines and trimming white space.
 */
#include "platform/text_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantry;

namespace {

// Copies the views into strings, so results can be compared with plain lists.
std::vector<std::string> strings(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

}  // namespace

TEST(TextSplit, SplitKeepsEmptyPiecesAndMultiCharacterSeparators) {
    using List = std::vector<std::string>;
    EXPECT_EQ(strings(split("a\tb\t\tc", '\t')), (List{"a", "b", "", "c"}));
    EXPECT_EQ(strings(split("\ta\t", '\t')), (List{"", "a", ""}));
    // Empty input is one empty piece, not none; nonEmptyLines below gives none.
    EXPECT_EQ(strings(split("", '\t')), (List{""}));
    EXPECT_EQ(strings(split("u -> v -> w", " -> ")), (List{"u", "v", "w"}));
    // An empty separator splits nothing and leaves the text whole.
    EXPECT_EQ(strings(split("abc", "")), (List{"abc"}));
}

TEST(TextSplit, LinesAndTrimming) {
    using List = std::vector<std::string>;
    EXPECT_EQ(strings(nonEmptyLines("\na\n\nb\n")), (List{"a", "b"}));
    EXPECT_EQ(strings(nonEmptyLines("")), List{});
    EXPECT_EQ(trimmed(" \t\r\n\v\fmain \n"), "main");
    EXPECT_EQ(trimmed(" \n "), "");
    EXPECT_EQ(trimmed("a b"), "a b");
}
