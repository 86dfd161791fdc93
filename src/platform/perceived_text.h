#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantry {

// Characters counted as a reader sees them (grapheme clusters, approximated with GLib's
// character tables): a letter with its combining accents, a flag, or an emoji joined from
// several code points is one character.

// The first `count` characters of UTF-8 text. A shorter text is returned whole. Bytes that
// are not UTF-8 become U+FFFD.
std::string perceivedPrefix(std::string_view text, std::size_t count);

// The number of characters of valid UTF-8 text.
std::size_t perceivedLength(std::string_view utf8);

// The byte offsets at which the characters of valid UTF-8 text begin, followed by the
// text's size; {0} for an empty text.
std::vector<std::size_t> perceivedBoundaries(std::string_view utf8);

}  // namespace vantry
