/*
 * Styles a fixed square holding one label in the constructor, and lets setPath change the label's
 * text and the square's colour together, both derived from the same path.
 */
#include "git_ui/file_type_tile.h"

#include "git_rules/file_type_badge.h"
#include "git_ui/git_widgets.h"
#include "widgets/widget_style.h"

namespace vantry {

FileTypeTile::FileTypeTile() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0) {
    add_css_class("vantry-git-tile");
    set_size_request(28, 28);
    set_valign(Gtk::Align::CENTER);
    set_halign(Gtk::Align::CENTER);
    set_hexpand(false);
    for (const char* cssClass :
         {"vantry-git-font-9", "vantry-git-bold", "vantry-git-mono", "vantry-git-on-fill"})
        label_.add_css_class(cssClass);
    // Expanding gives the label the tile's full width, within which the centre alignment can then
    // place it.
    label_.set_hexpand(true);
    label_.set_halign(Gtk::Align::CENTER);
    label_.set_valign(Gtk::Align::CENTER);
    append(label_);
}

void FileTypeTile::setPath(std::string_view path) {
    label_.set_text(validText(fileTypeLabel(path)));
    GitWidgets::setBackground(*this, fileTypeColor(path));
}

}  // namespace vantry
