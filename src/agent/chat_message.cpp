/*
 * Builds conversation entries, giving each a fresh identifier while role, text, tool name and time
 * come from the caller.
 */
#include "agent/chat_message.h"

#include "platform/uuid.h"

namespace vantry {

ChatMessage ChatMessage::create(MessageRole role, std::string content,
                                std::optional<std::string> toolName,
                                std::chrono::system_clock::time_point timestamp) {
    return ChatMessage{newUuidString(), role, std::move(content), std::move(toolName), timestamp};
}

}  // namespace vantry
