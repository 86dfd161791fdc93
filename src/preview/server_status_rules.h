#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantry {

// The server status bar's dot colour, one of the platform's named colours.
enum class ServerStatusColor { red, green, orange, gray };

// What the status bar says about a development server. The first rule that holds decides:
// an error (any text, an empty one too), then ready, then running, else stopped.
ServerStatusColor serverStatusColor(bool isRunning, bool isReady,
                                    const std::optional<std::string>& lastError);
std::string serverStatusText(bool isRunning, bool isReady,
                             const std::optional<std::string>& lastError);

// The one-line excerpt of the server's error: its first 60 characters as a reader counts
// them, and "..." when there are more.
std::string serverErrorExcerpt(std::string_view error);

// The status bar's line for a backend server that has stopped: "Backend stopped: " and the
// excerpt of its error.
std::string backendStoppedText(std::string_view error);

// The port button's label.
std::string killPortLabel(std::int64_t port);

}  // namespace vantry
