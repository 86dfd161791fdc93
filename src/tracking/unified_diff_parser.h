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

// Reads a diff one line at a time, by the rules of parseUnifiedDiff, so that a reader can
// follow git's output as it arrives and needs no more than the start of a long line: a
// line's kind and numbers follow from its first characters (a hunk header's numbers come
// within its first few dozen). Any thread; one object per diff.
class UnifiedDiffReader {
  public:
    struct Line {
        DiffLineType type = DiffLineType::context;
        std::string_view content{};  // within the line given to read
        std::optional<int> oldLineNumber{};
        std::optional<int> newLineNumber{};
    };

    // The display line that the diff line (without its line feed) makes, if any.
    std::optional<Line> read(std::string_view line);
    // Whether a file's header said that its contents are binary ("Binary files a/x and b/x
    // differ", or a binary patch): git then prints no lines of it.
    bool binary() const { return binary_; }

  private:
    // Where a line stands: before any file header or hunk (a bare "---"/"+++" diff), inside
    // a file's header (after "diff --git", before its first "@@"), or inside a hunk.
    enum class Section { preamble, fileHeader, hunk };
    Section section_ = Section::preamble;
    int oldLine_ = 0;
    int newLine_ = 0;
    bool binary_ = false;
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
