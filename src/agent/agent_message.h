#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "agent/any_codable.h"

namespace vantry {

// One message line from the agent bridge. A member that is missing or null gives an absent
// field; members of other names are ignored.
struct AgentMessage {
    std::string type;  // "message", "assistant", "status", "complete", "error", or other
    std::optional<AnyCodable> data;
    std::optional<bool> success;
    std::optional<std::string> result;
    std::optional<std::string> error;
    std::optional<std::string> content;
    std::optional<std::string> toolName;
    std::optional<std::string> sessionId;

    // How deeply arrays and objects may nest in one line, the message object included.
    static constexpr std::size_t maxNestingDepth = 256;

    // Decodes one line (without its line feed). Nothing when the bytes are not UTF-8, not
    // a JSON object, `type` is missing or not a string, or a present non-null member has
    // the wrong kind (`success` not a Boolean, a text member not a string). `data` never
    // makes decoding fail.
    static std::optional<AgentMessage> decode(std::string_view line);
};

}  // namespace vantry
