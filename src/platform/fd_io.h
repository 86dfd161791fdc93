#pragma once

#include <string_view>

namespace vantry {

// Writes all of text to the descriptor, retrying short writes and interruptions.
bool writeAllToFd(int fd, std::string_view text);

}  // namespace vantry
