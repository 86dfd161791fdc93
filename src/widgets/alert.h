#pragma once

#include <gtkmm.h>

namespace vantry {

// Tells the user something in a message with an OK button, over the window when there is
// one (modal to it). The message goes when answered; its owner may go sooner.
Gtk::MessageDialog& showAlert(Gtk::Window* parent, const Glib::ustring& title,
                              const Glib::ustring& detail,
                              Gtk::MessageType type = Gtk::MessageType::WARNING);

// Lets a dialog that owns itself (Gtk::manage) go once answered, however it is answered:
// hidden at once and destroyed on the next turn of the loop. Escape and the window's close
// only hide it, so the toolkit never destroys it under a pending destruction.
void releaseWhenAnswered(Gtk::Dialog& dialog);

}  // namespace vantry
