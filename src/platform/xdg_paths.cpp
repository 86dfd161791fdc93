/*
 * Works out per-user folders from the environment, falling back to defaults under the home folder.
 * It only builds paths and creates nothing on disk.
 */
#include "platform/xdg_paths.h"

#include <cstdlib>

namespace vantry::XdgPaths {

namespace {

std::filesystem::path home() {
    // An unset or empty HOME gives "/", so the defaults stay absolute.
    if (const char* value = std::getenv("HOME"); value && *value) return value;
    return "/";
}

// Read at each call (not cached) so a process's environment is always honoured.
std::filesystem::path fromEnvironment(const char* name, const char* fallbackUnderHome) {
    // A relative value is ignored: XDG_CONFIG_HOME set to "conf" still gives .config under the
    // home folder.
    if (const char* value = std::getenv(name); value && *value == '/') return value;
    return home() / fallbackUnderHome;
}

}  // namespace

std::filesystem::path configHome() { return fromEnvironment("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path dataHome() { return fromEnvironment("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path stateHome() { return fromEnvironment("XDG_STATE_HOME", ".local/state"); }
std::filesystem::path cacheHome() { return fromEnvironment("XDG_CACHE_HOME", ".cache"); }

std::filesystem::path appConfigDir() { return configHome() / "Vantry"; }
std::filesystem::path appDataDir() { return dataHome() / "Vantry"; }
std::filesystem::path appStateDir() { return stateHome() / "Vantry"; }

}  // namespace vantry::XdgPaths
