#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantry {

enum class DiffLineType { context, added, removed, hunkHeader };

// One display line of a unified diff.
struct DiffLine {
    std::string id{};  // a fresh UUID per line
    DiffLineType type = DiffLineType::context;
    // hunkHeader: the whole line; added/removed: without the leading "+"/"-"; context:
    // without the leading blank, or the whole line when it has none.
    std::string content{};
    std::optional<int> oldLineNumber{};  // removed and context lines
    std::optional<int> newLineNumber{};  // added and context lines
};

// The lines one file gained and lost, in diff order, without their "+"/"-".
struct AddedAndRemovedLines {
    std::vector<std::string> added{};
    std::vector<std::string> removed{};
    bool operator==(const AddedAndRemovedLines&) const = default;
};

// Turns git's unified-diff text into display lines. Pure functions, any thread.
//
// A file's header ("diff --git", "index ", "---", "+++" and git's extended lines such as
// "new file mode" or "rename from") runs from its "diff --git" line to its first "@@"; only
// there are such lines skipped. Inside a hunk a line is judged by its first character
// alone, so a removed line "--accent: red;" (diff line "---accent: red;") or an added
// "++count;" keeps its place and its number.
namespace UnifiedDiffParser {

std::vector<DiffLine> parseUnifiedDiff(std::string_view text);

// The old and new start lines of the first hunk header "@@ -a[,b] +c[,d] @@" in the line;
// both are 1 when there is none, and a start too large for an int is INT_MAX.
std::pair<int, int> parseHunkHeader(std::string_view line);

// The added and removed lines of a diff, by the same rules as parseUnifiedDiff.
AddedAndRemovedLines addedAndRemovedLines(std::string_view text);

}  // namespace UnifiedDiffParser

}  // namespace vantry
