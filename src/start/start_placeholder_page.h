#pragma once

#include <gtkmm.h>

namespace vantry {

class AppState;

// Stands in for the start screen until it is built: shows which start-screen state the
// application is in and the last load error.
class StartPlaceholderPage : public Gtk::Box {
  public:
    explicit StartPlaceholderPage(AppState& appState);

  private:
    void update();

    AppState& appState_;
    Gtk::Label screen_;
    Gtk::Label loadError_;
};

}  // namespace vantry
