#pragma once

#include <string>
#include <string_view>

namespace vantry {

// The JavaScript package manager a project uses, recognised by its lock file.
enum class PackageManager { pnpm, yarn, npm, bun };

// "pnpm", "yarn", "npm", "bun".
std::string_view packageManagerName(PackageManager manager);
// The manager's install command line, e.g. "pnpm install".
std::string packageManagerInstallCommand(PackageManager manager);

// The folder's own lock file decides (pnpm before bun before yarn before npm). Without
// one, the lock file of the monorepo root above the folder decides; then the manager the
// folder's or that root's package.json names in its "packageManager" field; then pnpm for
// a pnpm-workspace.yaml in either; npm is the rest.
PackageManager detectPackageManager(const std::string& folder);

// Whether an install in root also installs the packages of folder, a folder below it: the
// root is a workspace (a pnpm-workspace.yaml, or a "workspaces" key in its package.json).
bool installsWorkspaceMember(const std::string& root, const std::string& folder);

// The nearest folder at or above start that holds a workspace marker (turbo.json,
// pnpm-workspace.yaml, lerna.json, nx.json); start itself when there is none. "/" is never
// searched.
std::string findMonorepoRoot(const std::string& start);

}  // namespace vantry
