#include "git_ui/git_sheet.h"

#include "app/palette.h"

namespace vantry {

GitSheet::GitSheet(Gtk::Window* parent, const char* title, Size size) {
    set_title(title);
    set_modal(true);
    set_hide_on_close(true);
    if (parent) set_transient_for(*parent);
    set_resizable(size.resizable);
    if (size.resizable) {
        set_size_request(size.minimumWidth, size.minimumHeight);
        set_default_size(size.width, size.height);
    } else {
        set_size_request(size.width, size.height);
        set_default_size(size.width, size.height);
    }
    add_css_class("vantry-git-sheet");
    Palette::installStyles(get_display());

    signal_close_request().connect(
        [this] {
            dismiss();
            return true;
        },
        false);
    auto escape = Gtk::ShortcutController::create();
    escape->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
                                               Gtk::CallbackAction::create([this](auto&, auto&) {
                                                   dismiss();
                                                   return true;
                                               })));
    add_controller(escape);
}

GitSheet::~GitSheet() = default;

void GitSheet::dismiss() {
    if (dismissed_) return;
    dismissed_ = true;
    hide();
    if (onDismissed_) onDismissed_();
}

}  // namespace vantry
