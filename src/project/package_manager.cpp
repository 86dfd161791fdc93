#include "project/package_manager.h"

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "platform/file_manager.h"
#include "project/project_manager.h"

namespace vantry {

namespace {

bool exists(const std::string& path) { return FileManager::defaultManager().fileExists(path); }

// The parent of an absolute folder path without a trailing slash; "/" for "/x".
std::string parentFolder(const std::string& folder) {
    const auto slash = folder.find_last_of('/');
    if (slash == std::string::npos) return "/";
    if (slash == 0) return "/";
    return folder.substr(0, slash);
}

std::optional<nlohmann::json> readManifest(const std::string& folder) {
    return ProjectManager().readPackageJSON(folder);
}

// The manager a folder's package.json names in its "packageManager" field, such as
// "pnpm@9.12.0" or "yarn@4.5.0+sha512.abc".
std::optional<PackageManager> namedManager(const std::string& folder) {
    const auto manifest = readManifest(folder);
    if (!manifest) return std::nullopt;
    const auto field = manifest->find("packageManager");
    if (field == manifest->end() || !field->is_string()) return std::nullopt;
    const std::string value = field->get<std::string>();
    const std::string name = value.substr(0, value.find('@'));
    for (PackageManager manager :
         {PackageManager::pnpm, PackageManager::yarn, PackageManager::npm, PackageManager::bun}) {
        if (name == packageManagerName(manager)) return manager;
    }
    return std::nullopt;
}

}  // namespace

std::string_view packageManagerName(PackageManager manager) {
    switch (manager) {
        case PackageManager::pnpm:
            return "pnpm";
        case PackageManager::yarn:
            return "yarn";
        case PackageManager::npm:
            return "npm";
        case PackageManager::bun:
            return "bun";
    }
    return "npm";
}

std::string packageManagerInstallCommand(PackageManager manager) {
    return std::string(packageManagerName(manager)) + " install";
}

PackageManager detectPackageManager(const std::string& folder) {
    static const std::array<std::pair<const char*, PackageManager>, 4> ownLockFiles{{
        {"/pnpm-lock.yaml", PackageManager::pnpm},
        {"/bun.lockb", PackageManager::bun},
        {"/yarn.lock", PackageManager::yarn},
        {"/package-lock.json", PackageManager::npm},
    }};
    for (const auto& [lockFile, manager] : ownLockFiles) {
        if (exists(folder + lockFile)) return manager;
    }

    // A workspace member usually has no lock file of its own; the root's one decides.
    const std::string root = findMonorepoRoot(folder);
    if (root != folder) {
        for (const auto& [lockFile, manager] : ownLockFiles) {
            if (manager == PackageManager::npm) continue;
            if (exists(root + lockFile)) return manager;
        }
    }

    // A fresh project has no lock file yet, but may name its manager; installing it with
    // another one installs nothing it needs and writes a foreign lock file into it.
    if (auto manager = namedManager(folder)) return *manager;
    if (root != folder) {
        if (auto manager = namedManager(root)) return *manager;
    }
    if (exists(folder + "/pnpm-workspace.yaml") || exists(root + "/pnpm-workspace.yaml"))
        return PackageManager::pnpm;
    return PackageManager::npm;
}

bool installsWorkspaceMember(const std::string& root, const std::string& folder) {
    const std::string prefix = root + "/";
    if (folder.size() <= prefix.size() || folder.compare(0, prefix.size(), prefix) != 0)
        return false;
    if (exists(root + "/pnpm-workspace.yaml")) return true;
    const auto manifest = readManifest(root);
    return manifest && manifest->contains("workspaces");
}

std::string findMonorepoRoot(const std::string& start) {
    if (start == "/") return start;
    static const std::array<const char*, 4> markers{"turbo.json", "pnpm-workspace.yaml",
                                                    "lerna.json", "nx.json"};
    std::string folder = start;
    while (!folder.empty() && folder != "/") {
        for (const char* marker : markers) {
            if (exists(folder + "/" + marker)) return folder;
        }
        folder = parentFolder(folder);
    }
    return start;
}

}  // namespace vantry
