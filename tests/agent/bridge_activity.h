#pragma once

#include <string>
#include <vector>

#include "agent/agent_bridge.h"

namespace vantry::test {

// The bridge's activity entries without their "[HH:mm:ss] " stamps.
inline std::vector<std::string> messagesOf(const AgentBridge& bridge) {
    std::vector<std::string> messages;
    for (const auto& entry : bridge.activityLog()) messages.push_back(entry.substr(11));
    return messages;
}

}  // namespace vantry::test
