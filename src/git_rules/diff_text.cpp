#include "git_rules/diff_text.h"

#include <algorithm>
#include <optional>

#include "git_rules/diff_line_style.h"
#include "platform/git_runner.h"

namespace vantry {

namespace {

// Four digits at least, so that short diffs line up with long ones, and a blank in front.
std::size_t columnWidth(const std::vector<DiffLine>& lines) {
    int largest = 0;
    for (const auto& line : lines)
        largest =
            std::max({largest, line.oldLineNumber.value_or(0), line.newLineNumber.value_or(0)});
    return std::max<std::size_t>(4, std::to_string(largest).size()) + 1;
}

void appendColumn(std::string& text, const std::optional<int>& number, std::size_t width) {
    const std::string digits = number ? std::to_string(*number) : std::string();
    text.append(width - std::min(width, digits.size()), ' ');
    text += digits;
}

// The text view ends a line at "\r" and at U+2029 as well as at "\n": those would split one
// diff line in two, so a CRLF file's line ending is dropped and any other such character,
// like NUL, shows as U+FFFD.
void appendContent(std::string& text, const std::string& content) {
    static const std::string replacement = "\xEF\xBF\xBD";
    static const std::string paragraphSeparator = "\xE2\x80\xA9";
    std::string valid = GitRunner::lossyUtf8(content);
    if (!valid.empty() && valid.back() == '\r') valid.pop_back();
    for (std::size_t at = 0; at < valid.size(); ++at) {
        if (valid[at] == '\0' || valid[at] == '\r') {
            text += replacement;
        } else if (valid.compare(at, paragraphSeparator.size(), paragraphSeparator) == 0) {
            text += replacement;
            at += paragraphSeparator.size() - 1;
        } else {
            text += valid[at];
        }
    }
}

}  // namespace

DiffText DiffText::render(const std::vector<DiffLine>& lines) {
    DiffText rendered;
    rendered.numberColumnWidth = columnWidth(lines);
    rendered.lineTypes.reserve(lines.size());
    for (const auto& line : lines) {
        if (!rendered.lineTypes.empty()) rendered.text += '\n';
        appendColumn(rendered.text, line.oldLineNumber, rendered.numberColumnWidth);
        appendColumn(rendered.text, line.newLineNumber, rendered.numberColumnWidth);
        rendered.text += ' ';
        rendered.text += DiffLineStyle::of(line.type).prefix;
        rendered.text += ' ';
        appendContent(rendered.text, line.content);
        rendered.lineTypes.push_back(line.type);
    }
    return rendered;
}

}  // namespace vantry
