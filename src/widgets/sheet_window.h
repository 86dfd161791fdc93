#pragma once

#include <gtkmm.h>

#include <string>

namespace vantry {

// A sheet: a modal window over the main window, the one kind every sheet of Vantry is. It
// has no title bar: the sheet draws its title once, inside, and gives each of its views a
// visible way to close (a close button, "Cancel" or "Done"), the same with or without a
// window manager. Escape and the window's own close ask the owner through signalDismiss;
// the owner (or the sheet's buttons) take it down. Return presses the sheet's default
// button, when it has one.
class SheetWindow : public Gtk::Window {
  public:
    sigc::signal<void()>& signalDismiss() { return dismiss_; }

  protected:
    SheetWindow(Gtk::Window* parent, const std::string& title);

    // The button that Return presses wherever the keyboard is (except in a text field,
    // which keeps its keys, and on another button, which Return presses). Only a button
    // that is safe to press by accident is a sheet's default; a question's is its Cancel.
    // It takes the keyboard, unless a text field has it (a button that is already the
    // default leaves the keyboard where it is). None: Return presses only a focused button.
    void setDefaultButton(Gtk::Button* button);

  private:
    sigc::signal<void()> dismiss_;
};

}  // namespace vantry
