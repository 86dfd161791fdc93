/*
 * Builds a mention list row from a ProjectFile: a coloured glyph, then the file name above an
 * optional folder line. A single table, symbolFor, supplies symbol name, glyph and colour, so
 * iconName, iconColor and the constructor agree for a given extension. The contents are fixed at
 * construction; afterwards setSelected changes only the flag and the "selected" CSS class.
 */
#include "chat/file_row.h"

#include "platform/shown_name.h"
#include "widgets/palette.h"
#include "widgets/widget_style.h"

namespace vantry {

namespace {

struct Symbol {
    const char* name;
    const char* glyph;  // what stands for the symbol on screen
    double red, green, blue;
    bool secondary;  // drawn in the palette's secondary text colour
};

// The match is exact, so "TS" or an empty extension falls through to the generic document at the
// end. Where the last field is true the three zeros are placeholders, because iconColor then
// returns the palette's colour.
Symbol symbolFor(const std::string& extension) {
    if (extension == "ts" || extension == "tsx")
        return {"t.square.fill", "T", 0.2, 0.5, 0.9, false};
    if (extension == "js" || extension == "jsx" || extension == "mjs" || extension == "cjs")
        return {"j.square.fill", "J", 0.95, 0.85, 0.3, false};
    if (extension == "css" || extension == "scss" || extension == "sass" || extension == "less")
        return {"number.square.fill", "#", 0.6, 0.4, 0.8, false};
    if (extension == "json") return {"curlybraces.square.fill", "{}", 0.85, 0.55, 0.15, false};
    if (extension == "html" || extension == "htm")
        return {"chevron.left.forwardslash.chevron.right", "</>", 0.9, 0.4, 0.3, false};
    if (extension == "md" || extension == "mdx") return {"doc.text.fill", "\u2261", 0, 0, 0, true};
    if (extension == "swift") return {"swift", "S", 1.0, 0.45, 0.3, false};
    if (extension == "py") return {"p.square.fill", "P", 0, 0, 0, true};
    if (extension == "vue") return {"v.square.fill", "V", 0.25, 0.7, 0.5, false};
    if (extension == "svelte") return {"s.square.fill", "S", 1.0, 0.25, 0.2, false};
    return {"doc.fill", "\u25A4", 0, 0, 0, true};
}

// Markup and mnemonics are switched off before the text is set, so a file named "a_b<c>.ts" shows
// its underscore and angle brackets literally.
void setPlainText(Gtk::Label& label, const std::string& text) {
    label.set_use_markup(false);
    label.set_use_underline(false);
    label.set_text(validText(text));
}

}  // namespace

std::string FileRow::iconName(const std::string& fileExtension) {
    return symbolFor(fileExtension).name;
}

Gdk::RGBA FileRow::iconColor(const std::string& fileExtension) {
    const Symbol symbol = symbolFor(fileExtension);
    if (symbol.secondary) return Palette::textSecondary();
    return Gdk::RGBA(symbol.red, symbol.green, symbol.blue, 1.0);
}

// Cuts at the last slash: "src/chat/a.cpp" gives "src/chat", and "a.cpp" gives none.
std::optional<std::string> FileRow::directoryPath(const std::string& relativePath) {
    const auto slash = relativePath.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return relativePath.substr(0, slash);
}

FileRow::FileRow(const ProjectFile& file, bool isSelected)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0),
      file_(file),
      isSelected_(isSelected),
      highlight_(Gtk::Orientation::HORIZONTAL, 8) {
    add_css_class("vantry-file-row");
    // Padded by the style sheet rather than by margins, so that the whole padded row takes
    // clicks and hovering, also where nothing is drawn.

    highlight_.add_css_class("vantry-file-row-highlight");
    highlight_.set_hexpand(true);

    setPlainText(icon_, symbolFor(file_.fileExtension).glyph);
    icon_.add_css_class("vantry-file-icon");
    icon_.set_size_request(14, -1);
    icon_.set_valign(Gtk::Align::CENTER);
    applyWidgetStyle(icon_, "color: " + cssColour(iconColor(file_.fileExtension)) + ";");
    highlight_.append(icon_);

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    texts->set_valign(Gtk::Align::CENTER);
    setPlainText(name_, shownName(file_.fileName));
    name_.add_css_class("vantry-file-name");
    name_.set_xalign(0.0f);
    name_.set_single_line_mode(true);
    name_.set_ellipsize(Pango::EllipsizeMode::END);
    texts->append(name_);
    // The folder label joins the column only when there is a folder, so a top-level file's name is
    // centred on its own.
    if (const auto folder = directoryPath(file_.relativePath)) {
        setPlainText(folder_, shownName(*folder));
        folder_.add_css_class("vantry-file-folder");
        folder_.set_xalign(0.0f);
        folder_.set_single_line_mode(true);
        // Cutting the start keeps the folders nearest the file readable when the row is too
        // narrow.
        folder_.set_ellipsize(Pango::EllipsizeMode::START);
        texts->append(folder_);
    }
    highlight_.append(*texts);
    append(highlight_);
    // The initialiser stored only the flag; this call brings the CSS class in line with it.
    setSelected(isSelected);
}

void FileRow::setSelected(bool selected) {
    isSelected_ = selected;
    if (selected)
        add_css_class("selected");
    else
        remove_css_class("selected");
}

}  // namespace vantry
