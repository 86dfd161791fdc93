#pragma once

#include <gtkmm.h>

#include <string>

namespace vantry {

// A sheet of the start screen: a modal window over the main window without a title bar of
// its own. It never closes itself: its close, Escape and its owner's buttons all go through
// the owner, which holds it and takes it down.
class SheetWindow : public Gtk::Window {
  public:
    // Closed by the window's own close or Escape.
    sigc::signal<void()>& signalDismiss() { return dismiss_; }

  protected:
    SheetWindow(Gtk::Window* parent, const std::string& title);

  private:
    sigc::signal<void()> dismiss_;
};

}  // namespace vantry
