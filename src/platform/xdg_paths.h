#pragma once

#include <filesystem>

namespace vantry {

// The per-user base folders of the XDG base-directory layout.
namespace XdgPaths {
std::filesystem::path configHome();  // $XDG_CONFIG_HOME, default ~/.config
std::filesystem::path dataHome();    // $XDG_DATA_HOME, default ~/.local/share
std::filesystem::path stateHome();   // $XDG_STATE_HOME, default ~/.local/state
std::filesystem::path cacheHome();   // $XDG_CACHE_HOME, default ~/.cache

// Vantry's own folders under them ("Vantry").
std::filesystem::path appConfigDir();
std::filesystem::path appDataDir();
std::filesystem::path appStateDir();
}  // namespace XdgPaths

}  // namespace vantry
