/*
 * Lays out a warning icon, a wrapping message and a close button in one row. The close button only
 * emits the dismiss signal: the banner neither hides itself nor drops its text, so the listener
 * has to do that.
 */
#include "start/load_error_banner.h"

#include "widgets/accessible_name.h"

namespace vantry {

LoadErrorBanner::LoadErrorBanner() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
    add_css_class("vantry-start-banner");
    set_size_request(260, -1);
    set_halign(Gtk::Align::CENTER);

    AccessibleName::hide(icon_);
    icon_.set_from_icon_name("dialog-warning-symbolic");
    icon_.add_css_class("vantry-start-banner-icon");
    icon_.set_valign(Gtk::Align::CENTER);
    append(icon_);

    text_.add_css_class("vantry-start-banner-text");
    text_.set_wrap(true);
    // Breaks inside a word where it must, so a long path without spaces wraps instead of widening
    // the row.
    text_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    text_.set_xalign(0);
    text_.set_hexpand(true);
    text_.set_max_width_chars(30);
    append(text_);

    dismiss_.set_icon_name("window-close-symbolic");
    dismiss_.add_css_class("vantry-plain");
    dismiss_.add_css_class("vantry-start-banner-close");
    dismiss_.set_valign(Gtk::Align::CENTER);
    AccessibleName::set(dismiss_, "Dismiss");
    dismiss_.signal_clicked().connect([this] { dismissed_.emit(); });
    append(dismiss_);
}

void LoadErrorBanner::setText(const std::string& text) { text_.set_text(text); }

}  // namespace vantry
