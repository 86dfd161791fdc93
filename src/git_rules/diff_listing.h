#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracking/unified_diff_parser.h"

namespace vantry {

// One file's diff as the unified diff view shows it, built off the main thread from git's
// output as it arrives: per display line its kind, its line numbers and the start of its
// text, at most shownCharacters characters, with the number of characters left out; or the
// mark that the file is binary. What it holds follows the number of lines, never the length
// of one: a file of one 20 MB line costs a thousand characters.
//
// The texts are valid UTF-8 and one line each: bytes that are not UTF-8 (and NUL, a carriage
// return, the paragraph separator U+2029) become U+FFFD, and a CRLF line loses its "\r".
class DiffListing {
  public:
    // The most characters of one line that are kept and drawn; the rest are counted.
    static constexpr std::size_t shownCharacters = 1000;

    struct Line {
        DiffLineType type = DiffLineType::context;
        std::optional<int> oldLineNumber{};
        std::optional<int> newLineNumber{};
        std::size_t textStart = 0;
        std::size_t textSize = 0;
        std::uint64_t hiddenCharacters = 0;  // characters of the line past its shown text
    };

    // The listing of the whole output at once (DiffListingBuilder takes it in pieces).
    static DiffListing of(std::string_view output);

    // Whether git said the file is binary (it then prints no lines of it).
    bool binary() const { return binary_; }
    std::size_t lineCount() const { return lines_.size(); }
    const Line& line(std::size_t index) const { return lines_[index]; }
    // The shown text of the line.
    std::string_view text(std::size_t index) const;
    // The most characters one line shows, counting a separating blank and its notice of
    // hidden characters (the view's width follows it).
    std::size_t widestLine() const { return widest_; }
    // "... N more characters" for a line that hides N characters; empty for none.
    static std::string hiddenText(std::uint64_t count);

  private:
    friend class DiffListingBuilder;

    std::vector<Line> lines_;
    std::string text_;
    bool binary_ = false;
    std::size_t widest_ = 0;
};

}  // namespace vantry
