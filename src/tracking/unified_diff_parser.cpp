#include "tracking/unified_diff_parser.h"

#include <charconv>
#include <regex>

#include "tracking/session_change.h"

namespace vantry::UnifiedDiffParser {

namespace {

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

int readStart(const std::ssub_match& group) {
    int value = 0;
    const char* first = &*group.first;
    const char* last = first + group.length();
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return 1;
    return value;
}

// Where a line stands: before any file header or hunk (a bare "---"/"+++" diff), inside a
// file's header (after "diff --git", before its first "@@"), or inside a hunk.
enum class Section { preamble, fileHeader, hunk };

template <typename Emit>
void walk(std::string_view text, Emit&& emit) {
    Section section = Section::preamble;
    int oldLine = 0;
    int newLine = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;

        if (startsWith(line, "diff --git")) {
            section = Section::fileHeader;
            continue;
        }
        if (startsWith(line, "@@")) {
            section = Section::hunk;
            std::tie(oldLine, newLine) = parseHunkHeader(line);
            emit(DiffLineType::hunkHeader, line, std::nullopt, std::nullopt);
            continue;
        }
        if (section == Section::fileHeader) continue;
        if (section == Section::preamble && isHeaderLine(line)) continue;

        if (line.empty()) continue;
        switch (line.front()) {
            case '+':
                emit(DiffLineType::added, line.substr(1), std::nullopt, newLine++);
                break;
            case '-':
                emit(DiffLineType::removed, line.substr(1), oldLine++, std::nullopt);
                break;
            case ' ':
                emit(DiffLineType::context, line.substr(1), oldLine++, newLine++);
                break;
            case '\\':  // "\ No newline at end of file"
                break;
            default:
                emit(DiffLineType::context, line, oldLine++, newLine++);
                break;
        }
    }
}

}  // namespace

std::pair<int, int> parseHunkHeader(std::string_view line) {
    static const std::regex pattern(R"(@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@)");
    const std::string text(line);
    std::smatch match;
    if (!std::regex_search(text, match, pattern)) return {1, 1};
    return {readStart(match[1]), readStart(match[2])};
}

std::vector<DiffLine> parseUnifiedDiff(std::string_view text) {
    std::vector<DiffLine> lines;
    walk(text, [&](DiffLineType type, std::string_view content, std::optional<int> oldNumber,
                   std::optional<int> newNumber) {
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

}  // namespace vantry::UnifiedDiffParser
