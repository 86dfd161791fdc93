#pragma once

#include <gtkmm.h>

namespace vantry {

// Stands in for the canvas until it is built.
class CanvasPlaceholderPage : public Gtk::Box {
  public:
    CanvasPlaceholderPage();

  private:
    Gtk::Label screen_;
};

}  // namespace vantry
