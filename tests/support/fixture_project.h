#pragma once

#include <filesystem>
#include <string>

namespace vantry::test {

// Copies the project fixture tests/fixtures/projects/<fixture> to `destination`, with its
// dev script pinned to `port` on 127.0.0.1 so the test knows where the server will be.
void copyFixtureWithPinnedPort(const std::string& fixture, const std::filesystem::path& destination,
                               int port);

}  // namespace vantry::test
