#pragma once

#include <string>

namespace vantry {

// Writes all of text to the descriptor, retrying short writes and interruptions.
bool writeAllToFd(int fd, const std::string& text);

}  // namespace vantry
