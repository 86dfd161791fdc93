#include "git_ui/diff_line_row.h"

#include <set>

#include "chat/widget_style.h"
#include "git_rules/diff_line_style.h"
#include "git_rules/git_colors.h"
#include "git_ui/git_widgets.h"

namespace vantry {

namespace {

constexpr const char* backgroundClasses[] = {"vantry-diff-line-context", "vantry-diff-line-added",
                                             "vantry-diff-line-removed", "vantry-diff-line-hunk"};

constexpr DiffLineType lineTypes[] = {DiffLineType::context, DiffLineType::added,
                                      DiffLineType::removed, DiffLineType::hunkHeader};

// The backgrounds of the kinds of line, from their one table, once per display.
void installLineBackgrounds(const Glib::RefPtr<Gdk::Display>& display) {
    static std::set<GdkDisplay*> installed;
    if (!display || !installed.insert(display->gobj()).second) return;
    std::string sheet;
    for (auto type : lineTypes) {
        const auto& background = DiffLineStyle::of(type).background;
        sheet += std::string(".") + backgroundClasses[static_cast<int>(type)] +
                 " { background-color: " +
                 (background ? cssColour(GitWidgets::rgba(*background)) : "transparent") + "; }\n";
    }
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(sheet);
    Gtk::StyleContext::add_provider_for_display(display, provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

guint16 channel(double value) { return static_cast<guint16>(value * 65535.0 + 0.5); }

Pango::Attribute colour(const SrgbColor& color) {
    return Pango::Attribute::create_attr_foreground(channel(color.red), channel(color.green),
                                                    channel(color.blue));
}

void add(Pango::AttrList& attributes, Pango::Attribute attribute, int start, int end) {
    attribute.set_start_index(start);
    attribute.set_end_index(end);
    attributes.insert(attribute);
}

}  // namespace

DiffLineRow::DiffLineRow() {
    set_use_markup(false);
    set_use_underline(false);
    set_xalign(0);
    set_single_line_mode(true);
    add_css_class("vantry-diff-line");
    installLineBackgrounds(get_display());
}

void DiffLineRow::bind(std::string_view line, DiffLineType type, int numbersEnd, int contentStart) {
    type_ = type;
    for (const char* background : backgroundClasses) remove_css_class(background);
    add_css_class(backgroundClasses[static_cast<int>(type)]);

    const auto& style = DiffLineStyle::of(type);
    const int end = static_cast<int>(line.size());
    Pango::AttrList attributes;
    add(attributes, colour(textSecondaryColor), 0, numbersEnd);
    add(attributes, Pango::Attribute::create_attr_foreground_alpha(channel(0.6)), 0, numbersEnd);
    add(attributes, Pango::Attribute::create_attr_scale(10.0 / 11.0), 0, numbersEnd);
    add(attributes, colour(style.prefixColor), numbersEnd, contentStart);
    add(attributes, Pango::Attribute::create_attr_weight(Pango::Weight::MEDIUM), numbersEnd,
        contentStart);
    add(attributes, colour(style.textColor), contentStart, end);
    set_text(Glib::ustring(std::string(line)));
    set_attributes(attributes);
}

}  // namespace vantry
