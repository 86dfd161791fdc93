#include "tracking/unified_diff_parser.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

using namespace vantry;
using Type = DiffLineType;

namespace {

struct Expected {
    Type type;
    std::string content;
    std::optional<int> oldLine;
    std::optional<int> newLine;
    bool operator==(const Expected&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Expected& line) {
    static const char* names[] = {"context", "added", "removed", "hunkHeader"};
    auto number = [](std::optional<int> n) { return n ? std::to_string(*n) : std::string("-"); };
    return os << names[static_cast<int>(line.type)] << " '" << line.content << "' "
              << number(line.oldLine) << "/" << number(line.newLine);
}

std::vector<Expected> simplified(const std::vector<DiffLine>& lines) {
    std::vector<Expected> result;
    for (const auto& line : lines) {
        result.push_back({line.type, line.content, line.oldLineNumber, line.newLineNumber});
    }
    return result;
}

struct DiffCase {
    const char* name;
    const char* text;
    std::vector<Expected> lines;
};

void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

const DiffCase diffCases[] = {
    {"hunk from zero adds three lines",
     "@@ -0,0 +1,3 @@\n+a\n+b\n+c\n",
     {{Type::hunkHeader, "@@ -0,0 +1,3 @@", {}, {}},
      {Type::added, "a", {}, 1},
      {Type::added, "b", {}, 2},
      {Type::added, "c", {}, 3}}},
    {"header without counts starts both sides at its values",
     "@@ -5 +5 @@\n-old\n+new\n after\n",
     {{Type::hunkHeader, "@@ -5 +5 @@", {}, {}},
      {Type::removed, "old", 5, {}},
      {Type::added, "new", {}, 5},
      {Type::context, "after", 6, 6}}},
    {"an @@ line that does not match starts both sides at 1",
     "@@ not a range @@\n x\nbare\n",
     {{Type::hunkHeader, "@@ not a range @@", {}, {}},
      {Type::context, "x", 1, 1},
      {Type::context, "bare", 2, 2}}},
    {"no-newline markers and empty lines produce nothing",
     "@@ -1,2 +1,2 @@\n \n-a\n\\ No newline at end of file\n\n+b\n\\ No newline at end of file\n",
     {{Type::hunkHeader, "@@ -1,2 +1,2 @@", {}, {}},
      {Type::context, "", 1, 1},
      {Type::removed, "a", 2, {}},
      {Type::added, "b", {}, 2}}},
    {"inside a hunk, '---' and '+++' lines are content",
     "diff --git a/theme.css b/theme.css\n"
     "index 1234567..89abcde 100644\n"
     "--- a/theme.css\n"
     "+++ b/theme.css\n"
     "@@ -1,4 +1,4 @@\n"
     " :root {\n"
     "---accent: red;\n"
     "+++count;\n"
     " }\n"
     "-index x\n",
     {{Type::hunkHeader, "@@ -1,4 +1,4 @@", {}, {}},
      {Type::context, ":root {", 1, 1},
      {Type::removed, "--accent: red;", 2, {}},
      {Type::added, "++count;", {}, 2},
      {Type::context, "}", 3, 3},
      {Type::removed, "index x", 4, {}}}},
    {"a new file's extended headers are not lines",
     "diff --git a/src/new.ts b/src/new.ts\n"
     "new file mode 100644\n"
     "index 0000000..5626abf\n"
     "--- /dev/null\n"
     "+++ b/src/new.ts\n"
     "@@ -0,0 +1,2 @@\n"
     "+one\n"
     "+two\n",
     {{Type::hunkHeader, "@@ -0,0 +1,2 @@", {}, {}},
      {Type::added, "one", {}, 1},
      {Type::added, "two", {}, 2}}},
    {"two files: a change, then a rename with a mode change",
     "diff --git a/a.txt b/a.txt\n"
     "index 1111111..2222222 100644\n"
     "--- a/a.txt\n"
     "+++ b/a.txt\n"
     "@@ -3,2 +3,2 @@ function x()\n"
     " keep\n"
     "-gone\n"
     "+come\n"
     "diff --git a/old.txt b/new.txt\n"
     "old mode 100644\n"
     "new mode 100755\n"
     "similarity index 90%\n"
     "rename from old.txt\n"
     "rename to new.txt\n"
     "index 3333333..4444444\n"
     "--- a/old.txt\n"
     "+++ b/new.txt\n"
     "@@ -10 +10 @@\n"
     "-x\n"
     "+y\n",
     {{Type::hunkHeader, "@@ -3,2 +3,2 @@ function x()", {}, {}},
      {Type::context, "keep", 3, 3},
      {Type::removed, "gone", 4, {}},
      {Type::added, "come", {}, 4},
      {Type::hunkHeader, "@@ -10 +10 @@", {}, {}},
      {Type::removed, "x", 10, {}},
      {Type::added, "y", {}, 10}}},
    {"a deleted file and a binary file",
     "diff --git a/gone.txt b/gone.txt\n"
     "deleted file mode 100644\n"
     "index e69de29..0000000\n"
     "--- a/gone.txt\n"
     "+++ /dev/null\n"
     "@@ -1 +0,0 @@\n"
     "-bye\n"
     "diff --git a/logo.png b/logo.png\n"
     "index 5555555..6666666 100644\n"
     "Binary files a/logo.png and b/logo.png differ\n",
     {{Type::hunkHeader, "@@ -1 +0,0 @@", {}, {}}, {Type::removed, "bye", 1, {}}}},
    {"a plain unified diff without git's header line",
     "--- a/x\n+++ b/x\n@@ -1 +1 @@\n-x\n+y\n",
     {{Type::hunkHeader, "@@ -1 +1 @@", {}, {}},
      {Type::removed, "x", 1, {}},
      {Type::added, "y", {}, 1}}},
    {"empty text", "", {}},
};

class ParseUnifiedDiff : public testing::TestWithParam<DiffCase> {};

TEST_P(ParseUnifiedDiff, GivesDisplayLines) {
    const auto& c = GetParam();
    EXPECT_EQ(simplified(UnifiedDiffParser::parseUnifiedDiff(c.text)), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseUnifiedDiff, testing::ValuesIn(diffCases));

TEST(ParseUnifiedDiff, AddedAndRemovedLinesFollowTheSameRules) {
    for (const auto& c : diffCases) {
        AddedAndRemovedLines expected;
        for (const auto& line : c.lines) {
            if (line.type == Type::added) expected.added.push_back(line.content);
            if (line.type == Type::removed) expected.removed.push_back(line.content);
        }
        EXPECT_EQ(UnifiedDiffParser::addedAndRemovedLines(c.text), expected) << c.name;
    }
}

TEST(ParseUnifiedDiff, EveryLineHasItsOwnId) {
    const auto lines = UnifiedDiffParser::parseUnifiedDiff("@@ -1 +1 @@\n-a\n+a\n a\n");
    std::set<std::string> ids;
    for (const auto& line : lines) ids.insert(line.id);
    EXPECT_EQ(ids.size(), lines.size());
}

TEST(UnifiedDiffReader, TellsABinaryFileFromItsHeader) {
    struct Case {
        const char* name;
        const char* text;
        bool binary;
    };
    const Case cases[] = {
        {"git's binary diff",
         "diff --git a/logo.png b/logo.png\nindex 1234567..89abcde 100644\n"
         "Binary files a/logo.png and b/logo.png differ\n",
         true},
        {"a binary patch",
         "diff --git a/x.bin b/x.bin\nindex 1..2 100644\nGIT binary patch\nliteral 3\nKcmZ?\n",
         true},
        {"a bare binary line", "Binary files a/x and b/x differ\n", true},
        {"a text line that reads like one, inside a hunk",
         "diff --git a/n.txt b/n.txt\n@@ -1 +1 @@\n-Binary files a and b differ\n+ok\n", false},
        {"a text diff", "diff --git a/a b/a\n--- a/a\n+++ b/a\n@@ -1 +1 @@\n-x\n+y\n", false},
    };
    for (const auto& c : cases) {
        UnifiedDiffReader reader;
        std::vector<Expected> lines;
        for (const auto& text : test::linesOf(c.text))
            if (const auto line = reader.read(text))
                lines.push_back({line->type, std::string(line->content), line->oldLineNumber,
                                 line->newLineNumber});
        EXPECT_EQ(reader.binary(), c.binary) << c.name;
        // Line by line, the reader keeps the same lines as the whole text's parse.
        EXPECT_EQ(lines, simplified(UnifiedDiffParser::parseUnifiedDiff(c.text))) << c.name;
    }
}

struct HunkCase {
    const char* line;
    int oldStart;
    int newStart;
};

void PrintTo(const HunkCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class ParseHunkHeader : public testing::TestWithParam<HunkCase> {};

TEST_P(ParseHunkHeader, ReadsBothStarts) {
    const auto& c = GetParam();
    EXPECT_EQ(UnifiedDiffParser::parseHunkHeader(c.line), std::make_pair(c.oldStart, c.newStart));
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseHunkHeader,
                         testing::Values(HunkCase{"@@ -0,0 +1,3 @@", 0, 1},
                                         HunkCase{"@@ -5 +5 @@", 5, 5},
                                         HunkCase{"@@ -12,7 +14,8 @@ int main()", 12, 14},
                                         HunkCase{"@@ -3 +4,2 @@", 3, 4},
                                         HunkCase{"@@ not a range @@", 1, 1},
                                         HunkCase{"@@ -99999999999999999999 +3 @@", INT_MAX, 3},
                                         HunkCase{"@@ -1 @@ -7,2 +8 @@", 7, 8}));

// Lines no real diff has, which must cost neither the parser's stack nor its arithmetic.
TEST(ParseHunkHeader, HugeHeadersAreReadWithoutRecursion) {
    const std::string digits(30000, '7');
    EXPECT_EQ(UnifiedDiffParser::parseHunkHeader("@@ -" + digits + " +4 @@"),
              std::make_pair(INT_MAX, 4));
    EXPECT_EQ(UnifiedDiffParser::parseHunkHeader("@@ -2 +3 @@ " + std::string(30000, 'x')),
              std::make_pair(2, 3));
    EXPECT_EQ(UnifiedDiffParser::parseHunkHeader("@@ -" + digits), std::make_pair(1, 1));
    const std::string repeated = [] {
        std::string text;
        for (int i = 0; i < 8000; ++i) text += "@@ -1,";
        return text;
    }();
    EXPECT_EQ(UnifiedDiffParser::parseHunkHeader(repeated), std::make_pair(1, 1));
}

TEST(ParseUnifiedDiff, LineNumbersStopAtTheLargestIntegerInsteadOfWrapping) {
    const auto lines = simplified(
        UnifiedDiffParser::parseUnifiedDiff("@@ -2147483646,3 +2147483647,3 @@\n a\n b\n-c\n+d\n"));
    EXPECT_EQ(lines, (std::vector<Expected>{
                         {Type::hunkHeader, "@@ -2147483646,3 +2147483647,3 @@", {}, {}},
                         {Type::context, "a", 2147483646, INT_MAX},
                         {Type::context, "b", INT_MAX, INT_MAX},
                         {Type::removed, "c", INT_MAX, {}},
                         {Type::added, "d", {}, INT_MAX},
                     }));
}

}  // namespace
