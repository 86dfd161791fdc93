#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/observable.h"

namespace vantry {

// The single observable state of the application: the screen, the running project and
// its services, the API key, the last load error and the advanced-mode switch. Main thread
// only; signalChanged fires after any published field changes.
class AppState : public Observable {
public:
    enum class Screen { apiKeySetup, open, loading, installing, appPicker, canvas };

    // Reads the API key through the keychain cache: no key starts on apiKeySetup.
    AppState();

    Screen currentScreen() const { return currentScreen_; }
    void setCurrentScreen(Screen screen);

    const std::optional<std::string>& apiKey() const { return apiKey_; }
    void setApiKey(std::optional<std::string> key);

    const std::optional<std::string>& loadError() const { return loadError_; }
    void setLoadError(std::optional<std::string> error);

    bool advancedMode() const { return advancedMode_; }
    void setAdvancedMode(bool on);

    void loadProject(const std::string& path);
    void closeProject(bool keepScreen);

private:
    Screen currentScreen_ = Screen::open;
    std::optional<std::string> apiKey_;
    std::optional<std::string> loadError_;
    bool advancedMode_ = false;
};

std::string_view screenName(AppState::Screen screen);

}  // namespace vantry
