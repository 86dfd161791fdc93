#pragma once

#include <gtkmm.h>

#include "app/content_view.h"
#include "widgets/text_field_keys.h"

namespace vantry {

class AppState;

// The application's one window: the menu bar, a title bar without a title, and ContentView.
// A focused text field keeps its editing keys ahead of the menu's shortcuts.
class MainWindow : public Gtk::ApplicationWindow {
  public:
    explicit MainWindow(AppState& appState);

    ContentView& contentView() { return contentView_; }

  private:
    Gtk::HeaderBar titleBar_;
    ContentView contentView_;
    TextFieldKeys textFieldKeys_{*this};
};

}  // namespace vantry
