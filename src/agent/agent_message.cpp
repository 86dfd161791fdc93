#include "agent/agent_message.h"

#include <glib.h>

#include <nlohmann/json.hpp>

namespace vantry {

namespace {

// Reads an optional text member; false when it is there, not null and not a string.
bool readText(const nlohmann::json& object, const char* name, std::optional<std::string>& field) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) return true;
    if (!found->is_string()) return false;
    field = found->get<std::string>();
    return true;
}

// True when arrays and objects nest at most maxDepth deep. A linear scan before parsing: the
// value conversions that follow recurse once per level, and a line from the bridge may be
// nested deeply enough to exhaust the reader thread's stack.
bool nestingWithin(std::string_view line, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : line) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}  // namespace

std::optional<AgentMessage> AgentMessage::decode(std::string_view line) {
    if (line.empty()) return {};
    if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) return {};
    if (!nestingWithin(line, maxNestingDepth)) return {};
    const auto json = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return {};

    AgentMessage message;
    const auto type = json.find("type");
    if (type == json.end() || !type->is_string()) return {};
    message.type = type->get<std::string>();

    if (const auto data = json.find("data"); data != json.end() && !data->is_null())
        message.data = AnyCodable::decode(*data);

    if (const auto success = json.find("success"); success != json.end() && !success->is_null()) {
        if (!success->is_boolean()) return {};
        message.success = success->get<bool>();
    }

    if (!readText(json, "result", message.result) || !readText(json, "error", message.error) ||
        !readText(json, "content", message.content) ||
        !readText(json, "toolName", message.toolName) ||
        !readText(json, "sessionId", message.sessionId))
        return {};
    return message;
}

}  // namespace vantry
