#pragma once

#include <filesystem>
#include <string>

#include "agent/agent_bridge.h"

namespace vantry::test {

// Copies the project fixture tests/fixtures/projects/<fixture> to `destination`, with its
// dev script pinned to `port` on 127.0.0.1 so the test knows where the server will be.
void copyFixtureWithPinnedPort(const std::string& fixture, const std::filesystem::path& destination,
                               int port);

// A small Vite app whose dev script starts the stand-in server (fixtures/servers/
// dev_server.js) on the port and says it is ready, its dependencies already in place (no
// install runs), and one tracked source file, src/App.jsx, holding `appSource`.
void writeStandInApp(const std::filesystem::path& folder, int port, const std::string& appSource);

// Options that run the stand-in bridge script (fixtures/agent/bridge) under the test's node,
// with an npm written into `tools` that installs nothing. Started in a project, the script
// records each request in the project's requests.jsonl and plays its replies.json.
AgentBridge::Options standInBridgeOptions(const std::filesystem::path& tools);

}  // namespace vantry::test
