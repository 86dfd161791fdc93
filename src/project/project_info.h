#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantry {

// The project to run: the chosen app's folder (where the development server runs) and,
// when one was found beside it, the backend with the port it must use.
struct ProjectInfo {
    // The detected front-end framework; its raw value is the name shown to the user.
    enum class Framework { nextjs, vite, cra, remix, unknown };

    std::string path;
    std::string name;
    Framework framework = Framework::unknown;
    std::string devCommand;
    std::int64_t port = 0;
    std::optional<std::string> serverPath;
    std::optional<std::string> serverCommand;
    std::optional<std::int64_t> serverPort;

    bool operator==(const ProjectInfo&) const = default;
};

// "Next.js", "Vite", "Create React App", "Remix", "React".
std::string_view rawValue(ProjectInfo::Framework framework);
// Exact, case-sensitive match of a raw value; nothing for any other text.
std::optional<ProjectInfo::Framework> frameworkFromRawValue(std::string_view raw);
// 5173 for Vite, 3000 for every other framework.
std::int64_t defaultPort(ProjectInfo::Framework framework);

}  // namespace vantry
