/*
 * Builds a borderless modal window that turns both a close request and Escape into one dismiss
 * signal, leaving the owner to take it down.
 */
#include "start/sheet_window.h"

namespace vantry {

SheetWindow::SheetWindow(Gtk::Window* parent, const std::string& title) {
    set_title(title);
    add_css_class("vantry-sheet");
    set_modal(true);
    set_decorated(false);
    set_resizable(false);
    if (parent) set_transient_for(*parent);

    signal_close_request().connect(
        [this] {
            dismiss_.emit();
            // True stops GTK's default close handling, which would destroy the window while its
            // owner still holds it.
            return true;
        },
        false);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape) return false;
            dismiss_.emit();
            return true;
        },
        false);
    add_controller(keys);
}

}  // namespace vantry
