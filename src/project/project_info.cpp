/*
 * Maps each framework to its display name and back through one shared table, and supplies the port
 * assumed when a script gives no usable one.
 */
#include "project/project_info.h"

#include <array>
#include <utility>

namespace vantry {

namespace {

constexpr std::array<std::pair<ProjectInfo::Framework, std::string_view>, 5> frameworkNames{{
    {ProjectInfo::Framework::nextjs, "Next.js"},
    {ProjectInfo::Framework::vite, "Vite"},
    {ProjectInfo::Framework::cra, "Create React App"},
    {ProjectInfo::Framework::remix, "Remix"},
    {ProjectInfo::Framework::unknown, "React"},
}};

}  // namespace

std::string_view rawValue(ProjectInfo::Framework framework) {
    for (const auto& [value, name] : frameworkNames) {
        if (value == framework) return name;
    }
    // Reached just for an enum value without a table row; it gets the same name as unknown.
    return "React";
}

std::optional<ProjectInfo::Framework> frameworkFromRawValue(std::string_view raw) {
    for (const auto& [value, name] : frameworkNames) {
        if (name == raw) return value;
    }
    return std::nullopt;
}

std::int64_t defaultPort(ProjectInfo::Framework framework) {
    return framework == ProjectInfo::Framework::vite ? 5173 : 3000;
}

}  // namespace vantry
