/*
 * Gives the sheets built on it a common frame: window size, shared styles and one way to close.
 * The base window's dismiss signal and the close button both end in dismiss, which hides the sheet
 * and then tells its owner.
 */
#include "git_ui/git_sheet.h"

#include "git_ui/git_widgets.h"
#include "widgets/accessible_name.h"
#include "widgets/palette.h"

namespace vantry {

GitSheet::GitSheet(Gtk::Window* parent, const char* title, Size size) : SheetWindow(parent, title) {
    set_hide_on_close(true);
    set_resizable(size.resizable);
    if (size.resizable) {
        set_size_request(size.minimumWidth, size.minimumHeight);
        set_default_size(size.width, size.height);
    } else {
        // The size request is also the minimum, so a fixed sheet of 400 by 350 doesn't shrink to
        // smaller content.
        set_size_request(size.width, size.height);
        set_default_size(size.width, size.height);
    }
    add_css_class("vantry-git-sheet");
    Palette::installCanvasStyles(get_display());
    signalDismiss().connect([this] { dismiss(); });
}

Gtk::Button* GitSheet::makeCloseButton() {
    auto* cross = GitWidgets::symbol("xmark", 12, {"vantry-git-secondary"});
    cross->add_css_class("vantry-git-close");
    auto* button = GitWidgets::plainButton(*cross);
    AccessibleName::set(*button, "Close");
    button->set_valign(Gtk::Align::CENTER);
    button->set_halign(Gtk::Align::END);
    button->signal_clicked().connect([this] { dismiss(); });
    return button;
}

GitSheet::~GitSheet() = default;

void GitSheet::dismiss() {
    // The flag is set before hiding and before the callback, so a dismiss called from within
    // either returns here and the owner is told once.
    if (dismissed_) return;
    dismissed_ = true;
    hide();
    if (onDismissed_) onDismissed_();
}

}  // namespace vantry
