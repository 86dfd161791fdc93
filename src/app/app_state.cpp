/*
 * Holds the application's state in plain fields and notifies observers after a setter has stored
 * its value, so a listener that reads back sees the new state. The screen and advanced-mode
 * setters stay silent when nothing changes.
 */
#include "app/app_state.h"

#include "app/debug_log.h"
#include "storage/keychain_store.h"

namespace vantry {

AppState::AppState() {
    // The fields are written directly, without a notification: nobody can be listening during
    // construction.
    if (auto key = KeychainStore::cachedAPIKey()) {
        apiKey_ = std::move(key);
    } else {
        currentScreen_ = Screen::apiKeySetup;
    }
}

void AppState::setCurrentScreen(Screen screen) {
    if (currentScreen_ == screen) return;
    currentScreen_ = screen;
    debugLog("[Vantry] Screen: " + std::string(screenName(screen)));
    notifyChanged();
}

// Changes only the key in memory; saving it to the keychain is up to the caller. Notifies even
// when the key is the same.
void AppState::setApiKey(std::optional<std::string> key) {
    apiKey_ = std::move(key);
    notifyChanged();
}

void AppState::setLoadError(std::optional<std::string> error) {
    loadError_ = std::move(error);
    notifyChanged();
}

void AppState::setAdvancedMode(bool on) {
    if (advancedMode_ == on) return;
    advancedMode_ = on;
    notifyChanged();
}

void AppState::loadProject(const std::string& path) {
    debugLog("[Vantry] Loading project at: " + path);  // the start pipeline arrives with project discovery
}

void AppState::closeProject(bool keepScreen) {
    if (!keepScreen) setCurrentScreen(Screen::open);  // per-project services arrive with the pipeline
}

std::string_view screenName(AppState::Screen screen) {
    switch (screen) {
        case AppState::Screen::apiKeySetup: return "apiKeySetup";
        case AppState::Screen::open: return "open";
        case AppState::Screen::loading: return "loading";
        case AppState::Screen::installing: return "installing";
        case AppState::Screen::appPicker: return "appPicker";
        case AppState::Screen::canvas: return "canvas";
    }
    // Reached only by a value outside the enum.
    return "unknown";
}

}  // namespace vantry
