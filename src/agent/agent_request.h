#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vantry {

// One request line to the agent bridge. Absent optional members are left out of the JSON,
// never written as null.
struct AgentRequest {
    std::string type;  // the application only sends "edit"
    std::string projectPath;
    std::string prompt;  // exactly as the user gave it
    std::optional<std::string> filePath;
    std::optional<std::string> sessionId;  // the bridge's latest session identifier

    nlohmann::json toJson() const;

    // One compact JSON object without line breaks (those inside strings are escaped), not
    // yet followed by the line feed. Throws nlohmann::json::exception when a field is not
    // valid UTF-8.
    std::string encode() const;
};

}  // namespace vantry
