/*
 * Makes the small preset widgets that the git views are assembled from, and turns colours into CSS
 * classes or inline styles. The widgets are managed, so the container a caller adds one to owns it
 * and frees it.
 */
#include "git_ui/git_widgets.h"

#include "git_rules/symbol_icons.h"
#include "widgets/accessible_name.h"
#include "widgets/widget_style.h"

namespace vantry::GitWidgets {

namespace {

void addClasses(Gtk::Widget& widget, std::initializer_list<const char*> cssClasses) {
    for (const char* cssClass : cssClasses) widget.add_css_class(cssClass);
}

}  // namespace

Gtk::Label* text(const std::string& text, std::initializer_list<const char*> cssClasses) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    // Markup and mnemonics are off so that data shows literally: a name such as "a_b<c>" keeps its
    // underscore and its brackets.
    label->set_use_markup(false);
    label->set_use_underline(false);
    label->set_text(validText(text));
    addClasses(*label, cssClasses);
    return label;
}

Gtk::Image* symbol(std::string_view name, int pixelSize,
                   std::initializer_list<const char*> cssClasses) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    AccessibleName::hide(*image);
    image->set_from_icon_name(SymbolIcons::iconName(name));
    image->set_pixel_size(pixelSize);
    addClasses(*image, cssClasses);
    return image;
}

Gtk::Button* plainButton(Gtk::Widget& content, std::initializer_list<const char*> cssClasses) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(content);
    button->add_css_class("vantry-plain");
    // A click leaves the keyboard focus where it was; the button can still be reached with the Tab
    // key.
    button->set_focus_on_click(false);
    AccessibleName::fromContent(*button);
    addClasses(*button, cssClasses);
    return button;
}

Gtk::Widget* flexibleSpace() {
    auto* space = Gtk::make_managed<Gtk::Box>();
    // Expands in both directions, and GTK passes that wish up to the parents. A caller that wants
    // room along one axis switches the other off.
    space->set_hexpand(true);
    space->set_vexpand(true);
    return space;
}

Gtk::Widget* divider(int leadingIndent) {
    auto* rule = Gtk::make_managed<Gtk::Box>();
    rule->add_css_class("vantry-git-divider");
    rule->set_margin_start(leadingIndent);
    return rule;
}

Gtk::Box* row(int spacing, std::initializer_list<const char*> cssClasses) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing);
    addClasses(*box, cssClasses);
    return box;
}

Gtk::Box* column(int spacing, std::initializer_list<const char*> cssClasses) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    addClasses(*box, cssClasses);
    return box;
}

const char* colorClass(SystemColor color) {
    switch (color) {
        case SystemColor::red:
            return "vantry-git-red";
        case SystemColor::green:
            return "vantry-git-green";
        case SystemColor::orange:
            return "vantry-git-orange";
        case SystemColor::blue:
            return "vantry-git-blue";
        case SystemColor::purple:
            return "vantry-git-purple";
        // Gray leaves the switch for the final return, which also gives a value outside the
        // enumeration a class.
        case SystemColor::gray:
            break;
    }
    return "vantry-git-gray";
}

Gdk::RGBA rgba(const SrgbColor& color) {
    return Gdk::RGBA(color.red, color.green, color.blue, color.opacity);
}

void setBackground(Gtk::Widget& widget, const SrgbColor& color) {
    // The colour comes from data, so no class in the style sheet can stand for it and it is
    // written as a style of this one widget.
    applyWidgetStyle(widget, "background-color: " + cssColour(rgba(color)) + ";");
}

}  // namespace vantry::GitWidgets
