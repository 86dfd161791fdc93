/*
 * Derives the status bar's colour and texts from a server's state. serverStatusText switches on
 * the result of serverStatusColor, so the order of precedence lives in one place and wording and
 * colour cannot disagree. backendStoppedText shortens its error through serverErrorExcerpt.
 */
#include "preview/server_status_rules.h"

#include "platform/perceived_text.h"

namespace vantry {

namespace {

constexpr std::size_t excerptLength = 60;

}  // namespace

ServerStatusColor serverStatusColor(bool isRunning, bool isReady,
                                    const std::optional<std::string>& lastError) {
    // Tested for presence, not content: a ready server with an empty error string is still red.
    if (lastError) return ServerStatusColor::red;
    if (isReady) return ServerStatusColor::green;
    if (isRunning) return ServerStatusColor::orange;
    return ServerStatusColor::gray;
}

std::string serverStatusText(bool isRunning, bool isReady,
                             const std::optional<std::string>& lastError) {
    switch (serverStatusColor(isRunning, isReady, lastError)) {
        case ServerStatusColor::red:
            return "Server Error";
        case ServerStatusColor::green:
            return "Server Running";
        case ServerStatusColor::orange:
            return "Starting...";
        case ServerStatusColor::gray:
            break;
    }
    return "Server Stopped";
}

std::string serverErrorExcerpt(std::string_view error) {
    std::string excerpt = perceivedPrefix(error, excerptLength);
    // One character more than the excerpt means the text was longer.
    if (perceivedPrefix(error, excerptLength + 1).size() > excerpt.size()) excerpt += "...";
    return excerpt;
}

std::string backendStoppedText(std::string_view error) {
    return "Backend stopped: " + serverErrorExcerpt(error);
}

std::string killPortLabel(std::int64_t port) {
    return "Kill process on port " + std::to_string(port);
}

}  // namespace vantry
