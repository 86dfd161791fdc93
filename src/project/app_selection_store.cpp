/*
 * Keeps the chosen apps as one JSON object under a single defaults key. Saving reads the whole
 * map, changes one entry and writes everything back, so choices for other roots survive.
 */
#include "project/app_selection_store.h"

#include <nlohmann/json.hpp>

#include "platform/debug_log.h"
#include "platform/defaults_store.h"

namespace vantry {

std::map<std::string, std::string> AppSelectionStore::selectedApps(const DefaultsStore& store) {
    const auto stored = store.value(defaultsKey);
    if (!stored || !stored->is_object()) return {};
    std::map<std::string, std::string> choices;
    for (const auto& [root, app] : stored->items()) {
        // One value of another type discards the whole object, not just its entry.
        if (!app.is_string()) return {};
        choices.emplace(root, app.get<std::string>());
    }
    return choices;
}

void AppSelectionStore::saveSelectedApp(DefaultsStore& store, const std::string& appPath,
                                        const std::string& rootPath) {
    // A missing or rejected value reads as an empty map, so the save then starts afresh.
    auto choices = selectedApps(store);
    choices[rootPath] = appPath;
    // A path that is not UTF-8 cannot be stored as JSON; the earlier choices stay as they were.
    std::string error;
    if (!store.setValue(defaultsKey, nlohmann::json(choices), &error)) {
        debugLog("[Vantry] Could not save the selected app: " + error);
    }
}

void AppSelectionStore::saveSelectedApp(const std::string& appPath, const std::string& rootPath) {
    saveSelectedApp(DefaultsStore::standard(), appPath, rootPath);
}

}  // namespace vantry
