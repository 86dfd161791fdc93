/*
 * Converts backend kinds to text and back by scanning one shared table, so the two directions
 * cannot disagree.
 */
#include "project/discovered_backend.h"

#include <array>
#include <utility>

namespace vantry {

namespace {

// A new enumerator needs a row here and a larger array size; without it, rawValue reports that
// kind as "Node.js".
constexpr std::array<std::pair<DiscoveredBackend::BackendType, std::string_view>, 4> typeNames{{
    {DiscoveredBackend::BackendType::rails, "Rails"},
    {DiscoveredBackend::BackendType::express, "Express"},
    {DiscoveredBackend::BackendType::fastify, "Fastify"},
    {DiscoveredBackend::BackendType::node, "Node.js"},
}};

}  // namespace

std::string_view rawValue(DiscoveredBackend::BackendType type) {
    for (const auto& [value, name] : typeNames) {
        if (value == type) return name;
    }
    return "Node.js";
}

std::optional<DiscoveredBackend::BackendType> backendTypeFromRawValue(std::string_view raw) {
    for (const auto& [value, name] : typeNames) {
        if (name == raw) return value;
    }
    // Text matching no row ends here, such as "rails", which differs from "Rails" in case.
    return std::nullopt;
}

}  // namespace vantry
