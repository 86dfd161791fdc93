#pragma once

#include <string>

namespace vantry {

// A new random UUID in its 36-character form with upper-case hexadecimal digits.
std::string newUuidString();

}  // namespace vantry
