#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vantry {

// One entry of the conversation with the agent; never changed after creation.
struct ChatMessage {
    enum class MessageRole {
        user,       // a request the user sent
        assistant,  // text from the agent
        system,     // the application's own words, such as a friendly error sentence
    };

    std::string id;  // a new random UUID per entry
    MessageRole role = MessageRole::user;
    std::string content;
    std::optional<std::string> toolName;  // only on assistant entries that report a tool
    std::chrono::system_clock::time_point timestamp;

    static ChatMessage create(MessageRole role, std::string content,
                              std::optional<std::string> toolName,
                              std::chrono::system_clock::time_point timestamp);
};

}  // namespace vantry
