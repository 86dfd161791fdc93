/*
 * Shows a single centred label with fixed text, styled by the shared page-title class.
 */
#include "canvas/canvas_placeholder_page.h"

namespace vantry {

CanvasPlaceholderPage::CanvasPlaceholderPage()
    : Gtk::Box(Gtk::Orientation::VERTICAL), screen_("canvas") {
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    screen_.add_css_class("vantry-page-title");
    append(screen_);
}

}  // namespace vantry
