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

}  // namespace

std::optional<AgentMessage> AgentMessage::decode(std::string_view line) {
    if (line.empty()) return {};
    if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) return {};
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
