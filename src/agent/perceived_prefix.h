#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantry {

// The first `count` characters of UTF-8 text, counted as a reader sees them: a letter with
// its combining accents, a flag, or an emoji joined from several code points is one
// character. A shorter text is returned whole. Bytes that are not UTF-8 become U+FFFD.
std::string perceivedPrefix(std::string_view text, std::size_t count);

}  // namespace vantry
