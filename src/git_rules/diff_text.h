#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tracking/unified_diff_parser.h"

namespace vantry {

// The unified diff view's whole text, laid out off the main thread so that the view only
// inserts it and colours it by line. Each diff line is one text line: the old and the new
// line number right-aligned in two columns of one width (blank where a line has none), the
// prefix between blanks, then the line's content. The text is valid UTF-8: bytes that are
// not (and NUL) become U+FFFD.
struct DiffText {
    std::string text;                       // the lines joined by "\n"
    std::vector<DiffLineType> lineTypes{};  // one per line of text
    std::size_t numberColumnWidth = 0;      // characters of each number column

    // Character offsets within every line: the numbers end, the content begins.
    std::size_t numbersEnd() const { return 2 * numberColumnWidth; }
    std::size_t contentStart() const { return numbersEnd() + 3; }

    static DiffText render(const std::vector<DiffLine>& lines);
};

}  // namespace vantry
