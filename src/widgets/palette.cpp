/*
 * Holds the shared colours, writes them out as named CSS colours ahead of the embedded rules, and
 * installs the result on a display. Both install methods go through stylesOf, which sets a display
 * up on first use and returns the same record afterwards, so they can be called in either order
 * and repeatedly. The canvas step then reloads that record's provider with a longer sheet.
 */
#include "widgets/palette.h"

#include <map>

#include "platform/embedded_resources.h"

namespace vantry {

namespace {

Gdk::RGBA rgb(double red, double green, double blue) { return Gdk::RGBA(red, green, blue, 1.0); }

// GDK writes an opaque colour as rgb() with whole channels from 0 to 255, so 0.969 becomes 247:
// the style sheet sees a rounded value, drawing code the unrounded one.
std::string css(const Gdk::RGBA& colour) { return colour.to_string(); }

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference; the
// other colours work the same way.
const Gdk::RGBA& Palette::background() {
    static const Gdk::RGBA colour = rgb(0.969, 0.969, 0.957);
    return colour;
}

const Gdk::RGBA& Palette::white() {
    static const Gdk::RGBA colour = rgb(1.0, 1.0, 1.0);
    return colour;
}

const Gdk::RGBA& Palette::lightGray() {
    static const Gdk::RGBA colour = rgb(0.88, 0.88, 0.88);
    return colour;
}

const Gdk::RGBA& Palette::accent() {
    static const Gdk::RGBA colour = rgb(0.2, 0.4, 0.95);
    return colour;
}

const Gdk::RGBA& Palette::textPrimary() {
    static const Gdk::RGBA colour = rgb(0.1, 0.1, 0.1);
    return colour;
}

const Gdk::RGBA& Palette::textSecondary() {
    static const Gdk::RGBA colour = rgb(0.5, 0.5, 0.5);
    return colour;
}

const Gdk::RGBA& Palette::systemRed() {
    static const Gdk::RGBA colour = rgb(1.0, 59 / 255.0, 48 / 255.0);
    return colour;
}

const Gdk::RGBA& Palette::systemGreen() {
    static const Gdk::RGBA colour = rgb(52 / 255.0, 199 / 255.0, 89 / 255.0);
    return colour;
}

const Gdk::RGBA& Palette::systemOrange() {
    static const Gdk::RGBA colour = rgb(1.0, 149 / 255.0, 0.0);
    return colour;
}

const Gdk::RGBA& Palette::systemYellow() {
    static const Gdk::RGBA colour = rgb(1.0, 204 / 255.0, 0.0);
    return colour;
}

const Gdk::RGBA& Palette::systemBlue() {
    static const Gdk::RGBA colour = rgb(0.0, 122 / 255.0, 1.0);
    return colour;
}

const Gdk::RGBA& Palette::systemGray() {
    static const Gdk::RGBA colour = rgb(142 / 255.0, 142 / 255.0, 147 / 255.0);
    return colour;
}

const Gdk::RGBA& Palette::systemPurple() {
    static const Gdk::RGBA colour = rgb(175 / 255.0, 82 / 255.0, 222 / 255.0);
    return colour;
}

// The named colours are made from the accessors above, so changing one there changes both the CSS
// and the drawn widgets.
std::string Palette::styleSheet() {
    std::string sheet;
    sheet += "@define-color vantry_background " + css(background()) + ";\n";
    sheet += "@define-color vantry_white " + css(white()) + ";\n";
    sheet += "@define-color vantry_light_gray " + css(lightGray()) + ";\n";
    sheet += "@define-color vantry_accent " + css(accent()) + ";\n";
    sheet += "@define-color vantry_text_primary " + css(textPrimary()) + ";\n";
    sheet += "@define-color vantry_text_secondary " + css(textSecondary()) + ";\n";
    // The system's named colours: error texts, status dots, the error card's buttons.
    sheet += "@define-color vantry_red " + css(systemRed()) + ";\n";
    sheet += "@define-color vantry_gray " + css(systemGray()) + ";\n";
    sheet += "@define-color vantry_green " + css(systemGreen()) + ";\n";
    sheet += "@define-color vantry_orange " + css(systemOrange()) + ";\n";
    sheet += "@define-color vantry_yellow " + css(systemYellow()) + ";\n";
    sheet += "@define-color vantry_blue " + css(systemBlue()) + ";\n";
    sheet += "@define-color vantry_purple " + css(systemPurple()) + ";\n";
    // Half-transparent black: on white it looks like the 0.5 gray of textSecondary, but on a
    // coloured ground it lets that colour through.
    sheet += "@define-color vantry_system_secondary_label rgba(0, 0, 0, 0.5);\n";
    // The error overlay's dark red card: sRGB 0.15, 0.1, 0.1.
    sheet += "@define-color vantry_error_card " + css(rgb(0.15, 0.1, 0.1)) + ";\n";
    // If the resource is not found, the sheet still holds the colour definitions.
    sheet += embeddedResource("vantry.css").value_or("");
    return sheet;
}

std::string Palette::canvasStyleSheet() {
    return embeddedResource("vantry-canvas.css").value_or("");
}

namespace {

// One provider per display. The canvas screen's rules join the first screens' in the same
// provider, after them, so the cascade is that of one sheet: specificity decides between
// rules of both, as it would within one (between two providers, the later one would win
// whatever the specificity).
struct DisplayStyles {
    // Kept so that the canvas rules can be loaded into it later.
    Glib::RefPtr<Gtk::CssProvider> provider;
    bool withCanvas = false;
};

// Gives the display's record, installing the first screens' styles and the icons when it is new;
// null without a display. The pointer stays valid as other displays are added, since a map does
// not move its entries.
DisplayStyles* stylesOf(const Glib::RefPtr<Gdk::Display>& display) {
    static std::map<GdkDisplay*, DisplayStyles> installed;
    if (!display) return nullptr;
    // Inserts only when the display has no entry yet, so the provider and the icon path are added
    // once.
    auto [entry, added] = installed.try_emplace(display->gobj());
    if (added) {
        entry->second.provider = Gtk::CssProvider::create();
        entry->second.provider->load_from_data(Palette::styleSheet());
        Gtk::StyleContext::add_provider_for_display(display, entry->second.provider,
                                                    GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The icon theme looks the path up among the registered resources, so registration comes
        // first.
        registerEmbeddedResources();
        Gtk::IconTheme::get_for_display(display)->add_resource_path("/com/vantry/app/icons");
    }
    return &entry->second;
}

}  // namespace

void Palette::installStartStyles(const Glib::RefPtr<Gdk::Display>& display) { stylesOf(display); }

// Does nothing without a display or when the canvas rules are already in.
void Palette::installCanvasStyles(const Glib::RefPtr<Gdk::Display>& display) {
    auto* styles = stylesOf(display);
    if (!styles || styles->withCanvas) return;
    styles->withCanvas = true;
    // Loading replaces all that the provider held, so the first sheet is passed again; the canvas
    // rules alone would drop the named colours they use.
    styles->provider->load_from_data(styleSheet() + canvasStyleSheet());
}

}  // namespace vantry
