#include "app/palette.h"

#include <set>

namespace vantry {

namespace {

Gdk::RGBA rgb(double red, double green, double blue) { return Gdk::RGBA(red, green, blue, 1.0); }

std::string css(const Gdk::RGBA& colour) { return colour.to_string(); }

// Views' classes. Sizes are in logical pixels.
constexpr const char* classes = R"css(
.vantry-background { background-color: @vantry_background; }

.vantry-title { font-size: 32px; font-weight: 600; color: @vantry_text_primary; }

.vantry-card {
  background-color: @vantry_white;
  border-radius: 12px;
  padding: 32px;
  box-shadow: 0 4px 12px alpha(black, 0.06);
}

.vantry-prompt { font-size: 16px; color: @vantry_text_secondary; }

entry.vantry-key-field {
  font-family: monospace;
  font-size: 14px;
  color: @vantry_text_primary;
  background-color: @vantry_white;
  border: 1px solid @vantry_light_gray;
  border-radius: 8px;
  padding: 12px;
  min-height: 0;
  box-shadow: none;
  outline: none;
}

.vantry-error-text { font-size: 12px; color: @vantry_red; }

button.vantry-link {
  font-size: 12px;
  color: @vantry_accent;
  background: none;
  border: none;
  box-shadow: none;
  padding: 0;
  min-height: 0;
  min-width: 0;
}
button.vantry-link:hover label { text-decoration-line: underline; }

button.vantry-primary {
  font-size: 14px;
  font-weight: 500;
  color: @vantry_white;
  background: @vantry_accent;
  border: none;
  box-shadow: none;
  border-radius: 6px;
  padding: 10px 24px;
  min-height: 0;
}
button.vantry-primary:disabled { background: @vantry_gray; color: @vantry_white; }
button.vantry-primary:disabled label { color: @vantry_white; }

.vantry-page-title { font-size: 20px; font-weight: 600; color: @vantry_text_primary; }
.vantry-secondary-text { font-size: 13px; color: @vantry_text_secondary; }
)css";

}  // namespace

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

std::string Palette::styleSheet() {
    std::string sheet;
    sheet += "@define-color vantry_background " + css(background()) + ";\n";
    sheet += "@define-color vantry_white " + css(white()) + ";\n";
    sheet += "@define-color vantry_light_gray " + css(lightGray()) + ";\n";
    sheet += "@define-color vantry_accent " + css(accent()) + ";\n";
    sheet += "@define-color vantry_text_primary " + css(textPrimary()) + ";\n";
    sheet += "@define-color vantry_text_secondary " + css(textSecondary()) + ";\n";
    // The system red and grey: error texts and a disabled primary button.
    sheet += "@define-color vantry_red rgb(255, 59, 48);\n";
    sheet += "@define-color vantry_gray rgb(142, 142, 147);\n";
    sheet += classes;
    return sheet;
}

void Palette::installStyles(const Glib::RefPtr<Gdk::Display>& display) {
    static std::set<GdkDisplay*> installed;
    if (!display || !installed.insert(display->gobj()).second) return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(styleSheet());
    Gtk::StyleContext::add_provider_for_display(display, provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace vantry
