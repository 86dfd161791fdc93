#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantry {

// The error overlay's one summary line: the first line (the text between line feeds, empty
// ones dropped; a CR LF pair is not a line break) that mentions an error keyword, in any
// letter case, trimmed of spaces and tabs; else the first line as it is; else, when no
// line has content, the whole text.
std::string errorSummaryLine(std::string_view error);

// Whether the overlay offers the full text: more than 100 characters as a reader counts
// them (an emoji of several code points is one).
bool errorHasDetails(std::string_view error);

// The text the canvas shows in its error overlay: the development server's error first,
// then the agent's; none when neither is set.
std::optional<std::string> canvasErrorText(const std::optional<std::string>& serverError,
                                           const std::optional<std::string>& agentError);

}  // namespace vantry
