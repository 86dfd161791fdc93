#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

namespace vantry {

// Tells the user something in a message with an OK button, over the window when there is
// one (modal to it). The message goes when answered; its owner may go sooner.
Gtk::MessageDialog& showAlert(Gtk::Window* parent, const Glib::ustring& title,
                              const Glib::ustring& detail,
                              Gtk::MessageType type = Gtk::MessageType::WARNING);

// Keeps an alert inside its parent window and the screen, however long its message: the
// sentence scrolls beyond a bounded height, the listed lines (the files the sentence counts)
// go in a scrolling list of bounded height below it, and the title and the buttons always
// show. Announced as an alert named by its title. Called once its texts and buttons are
// set, before it is shown.
void fitAlert(Gtk::MessageDialog& dialog, Gtk::Window* parent,
              const std::vector<std::string>& listed = {});

// Lets a dialog that owns itself (Gtk::manage) go once answered, however it is answered:
// hidden at once and destroyed on the next turn of the loop. Escape and the window's close
// only hide it, so the toolkit never destroys it under a pending destruction.
void releaseWhenAnswered(Gtk::Dialog& dialog);

}  // namespace vantry
