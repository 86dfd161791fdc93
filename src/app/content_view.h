#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <vector>

#include "state/app_state.h"

namespace vantry {

// The window's one view: shows the page for AppState's current screen over the
// application's background colour, and swaps it whenever the screen changes.
class ContentView : public Gtk::Box {
  public:
    enum class Page { apiKeySetup, start, canvas };

    explicit ContentView(AppState& appState);
    ~ContentView() override;

    // The start screen shows open, loading, installing and appPicker itself.
    static Page pageFor(AppState::Screen screen);

    std::optional<Page> shownPage() const { return shown_; }
    Gtk::Widget* pageWidget() const { return page_.get(); }

  private:
    void showCurrentScreen();
    // Takes the keyboard off the shown page if it has it; returns whether it had.
    bool releaseKeyboard();
    void giveKeyboardAfterNextFrame();
    void prepareEngineWhileServerBoots();

    AppState& appState_;
    std::optional<Page> shown_;
    std::unique_ptr<Gtk::Widget> page_;
    // A page that asked for the change (the API-key screen's button) may still be inside
    // its own signal handler; it is deleted on the next turn of the main loop.
    std::vector<std::unique_ptr<Gtk::Widget>> retired_;
    sigc::connection focusAfterPaint_;
    sigc::connection projectChanged_;
    sigc::connection serverChanged_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantry
