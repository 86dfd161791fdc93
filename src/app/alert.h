#pragma once

#include <gtkmm.h>

namespace vantry {

// Tells the user something in a message with an OK button, over the window when there is
// one (modal to it). The message goes when answered; its owner may go sooner.
Gtk::MessageDialog& showAlert(Gtk::Window* parent, const Glib::ustring& title,
                              const Glib::ustring& detail,
                              Gtk::MessageType type = Gtk::MessageType::WARNING);

}  // namespace vantry
