#pragma once

#include <gtkmm.h>

namespace vantry {

class AppState;

// The first-run screen: asks for the AI provider's API key, checks its form, stores it in
// the keychain and moves on to the start screen. The typed key and the "invalid" flag live
// only as long as the screen is shown.
class APIKeySetupView : public Gtk::Box {
  public:
    explicit APIKeySetupView(AppState& appState);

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
