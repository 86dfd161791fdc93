/*
 * Cuts text into views without copying characters, so results are valid only as long as the text
 * they came from.
 */
#include "platform/text_split.h"

namespace vantry {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(space);
    // For " ab " first is 1 and last is 2, giving two characters from position 1.
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        // An empty separator would match at every position without advancing, so it yields the
        // whole text as one piece.
        const auto at = separator.empty() ? std::string_view::npos : text.find(separator, start);
        if (at == std::string_view::npos) {
            // The rest is added even when empty: "a,,b," gives "a", "", "b" and "", and an empty
            // text gives one empty piece.
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    return split(text, std::string_view(&separator, 1));
}

std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    // Only truly empty lines are skipped; one holding a space or a carriage return stays.
    for (const auto line : split(text, '\n'))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace vantry
