#pragma once

#include <gtkmm.h>

#include "app/content_view.h"

namespace vantry {

class AppState;

// The application's one window: the menu bar, a title bar without a title, and ContentView.
class MainWindow : public Gtk::ApplicationWindow {
  public:
    explicit MainWindow(AppState& appState);

    ContentView& contentView() { return contentView_; }

  private:
    Gtk::HeaderBar titleBar_;
    ContentView contentView_;
};

}  // namespace vantry
