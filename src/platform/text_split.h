#pragma once

#include <string_view>
#include <vector>

namespace vantry {

// Small text helpers shared by the readers of program output (git, the update feed, the
// development server). The views point into the text they were given.

// The text without leading and trailing white space (space, tab, line feed, carriage
// return, vertical tab, form feed).
std::string_view trimmed(std::string_view text);

// Every piece between separators, empty pieces included; one piece when there is none.
std::vector<std::string_view> split(std::string_view text, std::string_view separator);
std::vector<std::string_view> split(std::string_view text, char separator);

// The lines between line feeds that are not empty, in order.
std::vector<std::string_view> nonEmptyLines(std::string_view text);

}  // namespace vantry
