#pragma once

#include <string>
#include <string_view>

namespace vantry {

// The text with the user information of every URL in it ("https://user:token@host/...")
// replaced by "***", so tool output that quotes a remote's address can be logged.
std::string redactUrlCredentials(std::string_view text);

}  // namespace vantry
