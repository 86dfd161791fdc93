#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantry {

// A backend found beside the front-end app: a Rails app or a Node.js server package.
struct DiscoveredBackend {
    enum class BackendType { rails, express, fastify, node };

    std::string path;
    std::string name;
    std::string command;  // the shell command line that starts it
    // 3000 for Rails, 3001 for the Node.js kinds. Informational only: the port the backend
    // runs on is decided when the project is built (ProjectManager::makeProjectInfo).
    std::int64_t port = 0;
    BackendType type = BackendType::node;

    bool operator==(const DiscoveredBackend&) const = default;
};

// "Rails", "Express", "Fastify", "Node.js".
std::string_view rawValue(DiscoveredBackend::BackendType type);
// Exact, case-sensitive match of a raw value; nothing for any other text.
std::optional<DiscoveredBackend::BackendType> backendTypeFromRawValue(std::string_view raw);

}  // namespace vantry
