#include "widgets/sheet_window.h"

#include "widgets/accessible_name.h"

namespace vantry {

namespace {

bool isTextField(Gtk::Widget* widget) {
    return dynamic_cast<Gtk::Editable*>(widget) || dynamic_cast<Gtk::TextView*>(widget);
}

}  // namespace

SheetWindow::SheetWindow(Gtk::Window* parent, const std::string& title) {
    // A screen reader announces a dialog by its title, which the sheet draws itself.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_DIALOG, nullptr);
    AccessibleName::set(*this, title);
    set_title(title);
    add_css_class("vantry-sheet");
    set_modal(true);
    set_decorated(false);
    set_resizable(false);
    if (parent) set_transient_for(*parent);

    signal_close_request().connect(
        [this] {
            dismiss_.emit();
            return true;
        },
        false);
    auto escape = Gtk::ShortcutController::create();
    escape->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
                                               Gtk::CallbackAction::create([this](auto&, auto&) {
                                                   dismiss_.emit();
                                                   return true;
                                               })));
    add_controller(escape);
}

void SheetWindow::setDefaultButton(Gtk::Button* button) {
    // Asked again for the same button, the keyboard stays where the user moved it.
    if (get_default_widget() == button) return;
    if (!button) {
        unset_default_widget();
        return;
    }
    set_default_widget(*button);
    if (!isTextField(get_focus())) set_focus(*button);
}

}  // namespace vantry
