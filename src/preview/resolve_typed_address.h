#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantry {

// The address to load for text the user typed into the address bar, used as typed (no
// trimming), given the preview's current address:
// - a path ("/about") goes to the current page's host and port over http, when the current
//   address has both; otherwise it stays the bare path;
// - text without "http://" or "https://" in front gets "http://" (localhost:5173 becomes
//   http://localhost:5173);
// - anything else stays as typed.
// None when the result is not a URL: broken %-escapes, a port out of range, or blanks,
// control characters or any of "<>\^`{|} in it.
std::optional<std::string> resolveTypedAddress(std::string_view typed, std::string_view currentURL);

}  // namespace vantry
