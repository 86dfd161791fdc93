#pragma once

#include <gtkmm.h>

#include <string>

namespace vantry {

// Gives one widget CSS declarations of its own, for the few colours that depend on data
// (a file type's badge or icon colour) rather than on a fixed class of the palette's style
// sheet. The application's style sheet still wins, for its state rules. One provider is kept per
// distinct text, so rows that share a colour share it.
void applyWidgetStyle(Gtk::Widget& widget, const std::string& declarations);
// Takes declarations given with applyWidgetStyle off the widget again (a reused row that
// shows another file).
void removeWidgetStyle(Gtk::Widget& widget, const std::string& declarations);

// A thin line across a column between two of its sections, drawn by the style sheet's
// vantry-rule class.
Gtk::Widget* makeRule();

// Gives the scrolled window's scroll bars the overlay look from the start. GTK marks them
// overlay-indicator only when the window is realized; in a new window their style was
// already worked out by then, so the theme animated the hidden bars from the classic look
// for 300 ms, a layout each frame, every time such a window opened. Where overlay scrolling
// is off, GTK takes the class off again as it realizes the window.
void startWithOverlayScrollBars(Gtk::ScrolledWindow& window);

// A colour as CSS text, for building such declarations.
std::string cssColour(const Gdk::RGBA& colour);

// The text made valid UTF-8 (each bad byte becomes U+FFFD), as labels need it. Texts from
// files and processes are not trusted to be UTF-8.
Glib::ustring validText(const std::string& text);

}  // namespace vantry
