#pragma once

#include <gtkmm.h>

namespace vantry {

class AppState;

// The first-run screen: asks for the AI provider's API key, checks its form, stores it in
// the keychain and moves on to the start screen. When the keychain cannot keep it, the key
// still serves this run and an alert says why it will be asked for again. The typed key
// and the "invalid" flag live only as long as the screen is shown.
class APIKeySetupView : public Gtk::Box {
  public:
    // The alert shown when the keyring refuses the key; the keyring's reason follows the
    // detail text.
    static constexpr const char* keyNotSavedTitle = "Your API key could not be saved";
    static constexpr const char* keyNotSavedDetail =
        "Vantry will use it until you quit, and will ask for it again the next time it "
        "starts. The keyring said: ";

    explicit APIKeySetupView(AppState& appState);
    ~APIKeySetupView() override;

    // The Continue button's action.
    void submitAPIKey();

    bool isInvalid() const { return isInvalid_; }
    Gtk::PasswordEntry& keyField() { return keyField_; }
    Gtk::Button& continueButton() { return continueButton_; }

  private:
    void updateContinueButton();
    void openKeyConsole();

    AppState& appState_;
    bool isInvalid_ = false;

    Gtk::Label title_;
    Gtk::Box card_;
    Gtk::Label prompt_;
    Gtk::PasswordEntry keyField_;
    Gtk::Label invalidText_;
    Gtk::Button consoleLink_;
    Gtk::Button continueButton_;
};

}  // namespace vantry
