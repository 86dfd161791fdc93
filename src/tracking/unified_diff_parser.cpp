/*
 * Splits unified-diff text into lines, judges each by its first characters and numbers it on the
 * old side, the new side or both. The two functions that take a whole diff share walk, which feeds
 * one UnifiedDiffReader line by line and hands on what it yields. The reader carries its section
 * and two running line counters from call to call, so lines must come in order and a new diff
 * needs a new reader. Each "@@" line restarts both counters through parseHunkHeader, and the lines
 * after it count on from there.
 */
#include "tracking/unified_diff_parser.h"

#include <algorithm>
#include <climits>
#include <tuple>

#include "tracking/session_change.h"

namespace vantry {

namespace {

// substr stops at the end of the text, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Lines that, before a file's first hunk, belong to its header.
bool isHeaderLine(std::string_view line) {
    static constexpr std::string_view prefixes[] = {
        "diff --git",
        "index ",
        "---",
        "+++",
        "new file mode",
        "deleted file mode",
        "old mode",
        "new mode",
        "similarity index",
        "dissimilarity index",
        "rename from",
        "rename to",
        "copy from",
        "copy to",
        "Binary files ",
        "GIT binary patch",
    };
    for (auto prefix : prefixes) {
        if (startsWith(line, prefix)) return true;
    }
    return false;
}

// Reads "@@ -a[,b] +c[,d] @@" at the start of the text, each number one or more digits.
// A scanner, not a regular expression: a header of any length costs one pass and no stack.
class HunkHeaderScanner {
  public:
    explicit HunkHeaderScanner(std::string_view text) : text_(text) {}

    // Each step runs only when the ones before it matched. A failed read leaves at_ where it
    // stopped, so a scanner is good for one attempt. "@@ -12,3 +15 @@" gives {12, 15}.
    std::optional<std::pair<int, int>> read() {
        int oldStart = 0;
        int newStart = 0;
        if (!literal("@@ -") || !number(oldStart) || !optionalCount() || !literal(" +") ||
            !number(newStart) || !optionalCount() || !literal(" @@"))
            return std::nullopt;
        return std::make_pair(oldStart, newStart);
    }

  private:
    bool literal(std::string_view expected) {
        if (text_.substr(at_, expected.size()) != expected) return false;
        at_ += expected.size();
        return true;
    }

    // Digits beyond what an int holds stay at INT_MAX.
    bool number(int& value) {
        const size_t first = at_;
        long long read = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            // Held to INT_MAX after each digit, so the next multiplication by ten fits a long long
            // however many digits follow: 2147483648 reads as 2147483647.
            read = std::min<long long>(read * 10 + (text_[at_] - '0'), INT_MAX);
            ++at_;
        }
        value = static_cast<int>(read);
        return at_ > first;
    }

    // No comma is a match that consumes nothing; a comma without a digit after it fails the whole
    // header.
    bool optionalCount() {
        if (at_ >= text_.size() || text_[at_] != ',') return true;
        ++at_;
        int ignored = 0;
        return number(ignored);
    }

    std::string_view text_;
    size_t at_ = 0;
};

// The next line number; a hunk near the top of the int range stays there instead of wrapping.
int following(int& line) {
    // After "@@ -5 +7 @@" a context line gets 5 and 7, a removed line then gets 6 and an added one
    // 8.
    const int current = line;
    if (line < INT_MAX) ++line;
    return current;
}

}  // namespace

std::optional<UnifiedDiffReader::Line> UnifiedDiffReader::read(std::string_view line) {
    // Checked in every section: lines inside a git hunk start with a marker character, so this
    // text at the start of a line means the next file.
    if (startsWith(line, "diff --git")) {
        section_ = Section::fileHeader;
        return std::nullopt;
    }
    // A "@@" line whose numbers cannot be read still opens a hunk, with both counters at 1.
    if (startsWith(line, "@@")) {
        section_ = Section::hunk;
        std::tie(oldLine_, newLine_) = UnifiedDiffParser::parseHunkHeader(line);
        return Line{DiffLineType::hunkHeader, line, std::nullopt, std::nullopt};
    }
    // Has to come before the return for header lines, which would otherwise swallow these. Once
    // set, the flag stays set for the rest of the diff.
    if (section_ != Section::hunk &&
        (startsWith(line, "Binary files ") || startsWith(line, "GIT binary patch")))
        binary_ = true;
    if (section_ == Section::fileHeader) return std::nullopt;
    // Other preamble lines go on to the switch, so added or removed lines without a hunk header
    // still come out, numbered from 0.
    if (section_ == Section::preamble && isHeaderLine(line)) return std::nullopt;

    // Guards front(), which needs at least one character; an empty line moves neither counter.
    if (line.empty()) return std::nullopt;
    switch (line.front()) {
        case '+':
            return Line{DiffLineType::added, line.substr(1), std::nullopt, following(newLine_)};
        case '-':
            return Line{DiffLineType::removed, line.substr(1), following(oldLine_), std::nullopt};
        case ' ':
            return Line{DiffLineType::context, line.substr(1), following(oldLine_),
                        following(newLine_)};
        case '\\':  // "\ No newline at end of file"
            // The marker is no line of either file, so neither counter moves.
            return std::nullopt;
        default:
            return Line{DiffLineType::context, line, following(oldLine_), following(newLine_)};
    }
}

namespace UnifiedDiffParser {

namespace {

template <typename Emit>
void walk(std::string_view text, Emit&& emit) {
    UnifiedDiffReader reader;
    size_t start = 0;
    // With "<=" a text ending in a line feed gives one last empty piece, which the reader drops;
    // start then passes the size and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (const auto line = reader.read(text.substr(start, end - start)))
            emit(line->type, line->content, line->oldLineNumber, line->newLineNumber);
        start = end + 1;
    }
}

}  // namespace

std::pair<int, int> parseHunkHeader(std::string_view line) {
    // The first place in the line where a whole header reads.
    for (size_t at = line.find("@@ -"); at != std::string_view::npos;
         at = line.find("@@ -", at + 1)) {
        // A failed attempt moves on to the next "@@ -": in "@@ -x @@ -3 +4 @@" the second one
        // gives {3, 4}.
        if (const auto starts = HunkHeaderScanner(line.substr(at)).read()) return *starts;
    }
    return {1, 1};
}

std::vector<DiffLine> parseUnifiedDiff(std::string_view text) {
    std::vector<DiffLine> lines;
    walk(text, [&](DiffLineType type, std::string_view content, std::optional<int> oldNumber,
                   std::optional<int> newNumber) {
        // The content is a view into text, so it is copied for the result to outlive the diff.
        lines.push_back(DiffLine{.id = newChangeId(),
                                 .type = type,
                                 .content = std::string(content),
                                 .oldLineNumber = oldNumber,
                                 .newLineNumber = newNumber});
    });
    return lines;
}

AddedAndRemovedLines addedAndRemovedLines(std::string_view text) {
    AddedAndRemovedLines result;
    walk(text,
         [&](DiffLineType type, std::string_view content, std::optional<int>, std::optional<int>) {
             if (type == DiffLineType::added) result.added.emplace_back(content);
             if (type == DiffLineType::removed) result.removed.emplace_back(content);
         });
    return result;
}

}  // namespace UnifiedDiffParser

}  // namespace vantry
