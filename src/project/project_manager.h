#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "project/discovered_app.h"
#include "project/discovered_backend.h"
#include "project/project_discovery.h"
#include "project/project_info.h"

namespace vantry {

class FileManager;

// Recognises what an opened folder holds: a React app (Next.js, Vite, Create React App,
// Remix or plain React) at the root or in one subfolder, or the apps of a monorepo, plus a
// Rails or Node.js backend beside them. Reads files only; never runs a program, never
// writes, never descends below the folders it names (so node_modules is never walked).
// Synchronous and stateless: call it off the main thread, a fresh one per use.
class ProjectManager {
  public:
    // Manifests (package.json, Gemfile) larger than this are treated as unreadable.
    static constexpr std::size_t maxManifestBytes = 8 * 1024 * 1024;

    explicit ProjectManager(const FileManager& fm);
    ProjectManager();  // with FileManager::defaultManager()

    ProjectDiscovery discoverProject(const std::string& rootPath) const;
    bool isMonorepo(const std::string& rootPath) const;
    ProjectDiscovery discoverMonorepoApps(const std::string& rootPath) const;
    std::optional<DiscoveredApp> detectApp(const std::string& path) const;
    std::optional<DiscoveredBackend> detectBackend(const std::string& path) const;
    std::optional<DiscoveredBackend> findBackend(const std::string& rootPath) const;
    // The top-level object of path/package.json; nothing when it is missing, unreadable,
    // not JSON or not an object.
    std::optional<nlohmann::json> readPackageJSON(const std::string& path) const;

    // The port a dev script asks for (-p N, --port N, --port=N, -p=N, PORT=N, tried in
    // that order); nothing when none is given or the number is not a usable TCP port.
    static std::optional<std::int64_t> parsePort(std::string_view script);

    // The project to run from the chosen app and the backend found beside it. A backend
    // runs on 3000, or on 3001 (with its command's -p moved there) when the app takes 3000.
    static ProjectInfo makeProjectInfo(const DiscoveredApp& app,
                                       const std::optional<DiscoveredBackend>& backend);

  private:
    // Whether path/package.json has a "dev" or "start" script, one Vantry would run.
    bool hasRunScript(const std::string& path) const;
    ProjectDiscovery singleAppFromRoot(const DiscoveredApp& app, const std::string& rootPath) const;

    const FileManager& fm_;
};

}  // namespace vantry
