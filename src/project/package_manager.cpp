#include "project/package_manager.h"

#include <array>
#include <utility>

#include "platform/file_manager.h"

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
    return PackageManager::npm;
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
