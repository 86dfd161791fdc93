#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantry {

// The pieces joined with the separator between them.
std::string joinedText(const std::vector<std::string>& pieces, std::string_view separator);

// The count, a blank, then the noun, with "s" unless the count is exactly 1 ("1 file",
// "0 files", "12 updates").
std::string countedNoun(std::size_t count, std::string_view noun);

}  // namespace vantry
