/*
 * Lays out one clickable entry whose texts take the spare width and so push the icon to the far
 * end. Everything is set in the constructor; later calls only read the labels back, and the
 * subtitle label's visibility records whether the entry had a subtitle.
 */
#include "start/browser_row.h"

#include "widgets/accessible_name.h"

namespace vantry {

BrowserRow::BrowserRow(Entry entry)
    : content_(Gtk::Orientation::HORIZONTAL, 12),
      texts_(Gtk::Orientation::VERTICAL, 3),
      title_(entry.title) {
    add_css_class("vantry-plain");
    add_css_class("vantry-browser-row");
    set_cursor("pointer");

    title_.add_css_class("vantry-browser-row-title");
    title_.set_xalign(0);
    title_.set_wrap(true);
    title_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    texts_.append(title_);
    subtitle_.add_css_class("vantry-browser-row-subtitle");
    subtitle_.set_xalign(0);
    subtitle_.set_single_line_mode(true);
    subtitle_.set_ellipsize(entry.subtitleCut);
    subtitle_.set_visible(entry.subtitle.has_value());
    subtitle_.set_text(entry.subtitle.value_or(""));
    texts_.append(subtitle_);
    texts_.set_hexpand(true);
    texts_.set_valign(Gtk::Align::CENTER);
    content_.append(texts_);

    AccessibleName::hide(icon_);
    icon_.set_from_icon_name(entry.iconName);
    icon_.set_pixel_size(entry.iconSize);
    icon_.set_valign(Gtk::Align::CENTER);
    content_.append(icon_);
    set_child(content_);
    // Announced by its title; the description or folder follows.
    AccessibleName::labelledBy(*this, {&title_});
    if (entry.subtitle) AccessibleName::describe(*this, *entry.subtitle);

    // The callback is moved out last, and from here on the row's own click signal keeps it.
    signal_clicked().connect(std::move(entry.activate));
}

// The flag read here is the label's own, so the answer is right even before the row is on screen.
// An empty subtitle is still returned as a text, not as none.
std::optional<std::string> BrowserRow::subtitle() const {
    if (!subtitle_.get_visible()) return std::nullopt;
    return subtitle_.get_text();
}

}  // namespace vantry
