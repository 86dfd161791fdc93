/*
 * Turns a request into JSON text: encode dumps the object that toJson builds, so both carry the
 * same members.
 */
#include "agent/agent_request.h"

namespace vantry {

nlohmann::json AgentRequest::toJson() const {
    nlohmann::json json = {{"type", type}, {"projectPath", projectPath}, {"prompt", prompt}};
    if (filePath) json["filePath"] = *filePath;
    if (sessionId) json["sessionId"] = *sessionId;
    return json;
}

std::string AgentRequest::encode() const { return toJson().dump(); }

}  // namespace vantry
