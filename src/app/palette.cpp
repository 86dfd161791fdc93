/*
 * Turns a fixed set of colours into the application's GTK stylesheet and attaches it to a display.
 * Each accessor holds one colour; styleSheet() prints them as @define-color lines and puts two
 * blocks of CSS rules after them, which refer to the colours by name. installStyles() loads the
 * result into a provider once per display. A change to an accessor therefore reaches both C++
 * callers and the CSS, while the rgb(...) values written directly into the chat rules have to be
 * changed there.
 */
#include "app/palette.h"

#include <set>

namespace vantry {

namespace {

// Channels run from 0 to 1, not 0 to 255. Alpha is fixed at 1; a see-through shade is made inside
// the CSS instead, as in alpha(@vantry_accent, 0.1).
Gdk::RGBA rgb(double red, double green, double blue) { return Gdk::RGBA(red, green, blue, 1.0); }

// GDK prints an opaque colour as rgb(r,g,b) with channels rounded to whole numbers from 0 to 255,
// a form the CSS parser reads back. The accent's 0.2, 0.4, 0.95 becomes rgb(51,102,242), since
// 0.95 times 255 is 242.25. The CSS colour can thus differ from the C++ one by up to half a step
// per channel.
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

/* The canvas screen. */
.vantry-canvas-split.vantry-chat-open { background-color: @vantry_background; }
.vantry-canvas-toolbar {
  background-color: @vantry_white;
  border-bottom: 1px solid @vantry_light_gray;
  padding: 6px 8px;
}
.vantry-toolbar-group { margin: 0 4px; }

.vantry-processing-indicator {
  background-color: alpha(@vantry_white, 0.85);
  border-radius: 8px;
  padding: 8px 12px;
  box-shadow: 0 0 0 1px alpha(black, 0.05);
}
.vantry-processing-indicator spinner { min-width: 11px; min-height: 11px; }
.vantry-processing-indicator label { font-size: 12px; color: @vantry_system_secondary_label; }

.vantry-status-bar {
  background-color: @vantry_white;
  box-shadow: inset 0 1px @vantry_light_gray;
  padding: 10px 16px;
}
.vantry-status-dot { min-width: 8px; min-height: 8px; border-radius: 4px; }
.vantry-status-dot.red { background-color: @vantry_red; }
.vantry-status-dot.green { background-color: @vantry_green; }
.vantry-status-dot.orange { background-color: @vantry_orange; }
.vantry-status-dot.gray { background-color: @vantry_gray; }
.vantry-status-text { font-size: 12px; color: @vantry_text_primary; }
.vantry-status-error { font-size: 11px; color: @vantry_red; }

button.vantry-plain {
  background: none;
  border: none;
  box-shadow: none;
  padding: 0;
  min-height: 0;
  min-width: 0;
}
button.vantry-status-action { font-size: 11px; font-weight: 500; }
button.vantry-status-action image { -gtk-icon-size: 10px; }
button.vantry-status-kill { color: @vantry_red; }
button.vantry-status-restart { color: @vantry_accent; }

.vantry-url-bar {
  padding: 6px 12px;
  background-color: alpha(@vantry_light_gray, 0.5);
  border-radius: 6px;
  box-shadow: inset 0 0 0 1px transparent;
}
.vantry-url-bar:focus-within { box-shadow: inset 0 0 0 1px @vantry_accent; }
.vantry-url-bar entry {
  font-size: 12px;
  color: @vantry_text_primary;
  background: none;
  border: none;
  box-shadow: none;
  outline: none;
  min-height: 0;
  padding: 0;
}
.vantry-inspect-badge {
  padding: 4px 8px;
  background-color: alpha(@vantry_accent, 0.1);
  border-radius: 4px;
}
.vantry-inspect-badge label { font-size: 10px; font-weight: 500; color: @vantry_accent; }
.vantry-inspect-dot { min-width: 6px; min-height: 6px; border-radius: 3px; background-color: @vantry_accent; }

.vantry-source-hint {
  font-family: monospace;
  font-size: 11px;
  color: white;
  background-color: alpha(black, 0.8);
  padding: 4px 8px;
  border-radius: 4px;
}

.vantry-error-backdrop { background-color: alpha(black, 0.3); }
.vantry-error-card {
  padding: 20px;
  background-color: @vantry_error_card;
  border: 1px solid alpha(@vantry_red, 0.3);
  border-radius: 12px;
}
.vantry-error-icon { color: @vantry_yellow; -gtk-icon-size: 18px; }
.vantry-error-title { font-size: 16px; font-weight: 600; color: white; }
button.vantry-error-close { color: @vantry_gray; }
button.vantry-error-close image { -gtk-icon-size: 12px; }
.vantry-error-summary { font-size: 13px; color: alpha(white, 0.9); }
button.vantry-error-details { font-size: 12px; color: @vantry_blue; }
button.vantry-error-details image { -gtk-icon-size: 10px; }
.vantry-error-details-area { background-color: alpha(black, 0.3); border-radius: 6px; }
.vantry-error-details-text {
  font-family: monospace;
  font-size: 11px;
  color: alpha(white, 0.7);
  padding: 8px;
}
button.vantry-error-action {
  font-size: 13px;
  font-weight: 500;
  color: white;
  padding: 8px 16px;
  border: none;
  border-radius: 6px;
  box-shadow: none;
  min-height: 0;
}
button.vantry-error-action label, button.vantry-error-action image { color: white; }
button.vantry-error-fix { background: @vantry_blue; }
button.vantry-error-revert { background: alpha(white, 0.15); }
)css";

// The chat panel's classes.
constexpr const char* chatClasses = R"css(
.vantry-chat-panel { background-color: @vantry_background; }
.vantry-rule { background-color: @vantry_light_gray; min-height: 1px; }
.vantry-row-divider { background-color: alpha(@vantry_light_gray, 0.5); min-height: 1px; }
.vantry-message-scroller, .vantry-message-scroller > viewport { background-color: @vantry_background; }

.vantry-bubble { padding: 8px 12px; border-radius: 12px; border: 1px solid transparent; }
.vantry-bubble-text { font-size: 13px; }
.vantry-bubble-user { background-color: @vantry_accent; border-width: 0; }
.vantry-bubble-user label { color: white; }
.vantry-bubble-assistant { background-color: @vantry_white; border-width: 0; }
.vantry-bubble-assistant label { color: @vantry_text_primary; }
.vantry-bubble-system { background-color: @vantry_background; border-color: @vantry_light_gray; }
.vantry-bubble-system label { color: @vantry_text_secondary; }
.vantry-tool-line { color: @vantry_system_secondary_label; }
.vantry-tool-line label { font-size: 10px; }
.vantry-thinking { font-size: 12px; color: @vantry_system_secondary_label; }

.vantry-input-row { background-color: @vantry_white; padding: 10px 14px; }
entry.vantry-mention-field {
  font-size: 13px;
  color: @vantry_text_primary;
  background: none;
  border: none;
  box-shadow: none;
  outline: none;
  padding: 0;
  min-height: 24px;
}
button.vantry-send {
  min-width: 26px;
  min-height: 26px;
  padding: 0;
  border: none;
  border-radius: 13px;
  box-shadow: none;
  background: @vantry_light_gray;
  color: @vantry_text_secondary;
  filter: none;
  opacity: 1;
}
button.vantry-send label { font-size: 13px; font-weight: bold; color: inherit; }
button.vantry-send.vantry-send-ready { background: @vantry_accent; color: white; }
button.vantry-send:disabled { filter: none; opacity: 1; }
button.vantry-send:disabled label { color: inherit; }
.vantry-drop-highlight { border: 1px solid alpha(@vantry_accent, 0.4); border-radius: 8px; }

.vantry-mention-popover {
  background-color: alpha(@vantry_white, 0.96);
  border-radius: 6px;
  border: 0.5px solid alpha(black, 0.1);
  box-shadow: 0 2px 8px alpha(black, 0.2);
}
.vantry-mention-empty { padding: 12px; color: @vantry_text_secondary; }
.vantry-mention-empty label { font-size: 12px; color: @vantry_text_secondary; }
.vantry-file-row { padding: 0 4px; }
.vantry-file-row-highlight { padding: 5px 8px; border-radius: 4px; }
.vantry-file-row.selected .vantry-file-row-highlight { background-color: @vantry_accent; }
.vantry-file-icon { font-size: 11px; font-weight: bold; }
.vantry-file-row.selected .vantry-file-icon { color: alpha(white, 0.9); }
.vantry-file-name { font-size: 12px; font-weight: 500; color: @vantry_text_primary; }
.vantry-file-row.selected .vantry-file-name { color: white; }
.vantry-file-folder { font-size: 10px; color: @vantry_text_secondary; }
.vantry-file-row.selected .vantry-file-folder { color: alpha(white, 0.7); }

button.vantry-changed-header {
  background: @vantry_white;
  border: none;
  border-radius: 0;
  box-shadow: none;
  padding: 10px 14px;
  min-height: 0;
}
.vantry-changed-chevron { color: @vantry_text_secondary; }
.vantry-changed-title { font-size: 12px; font-weight: 500; color: @vantry_text_primary; }
.vantry-changed-branch { font-size: 9px; color: @vantry_text_secondary; }
.vantry-changed-list { padding-bottom: 8px; }
.vantry-changed-file-line { padding: 8px 14px; }
.vantry-changed-file-name { font-size: 12px; color: @vantry_text_primary; }
.vantry-file-badge {
  font-family: monospace;
  font-size: 9px;
  font-weight: bold;
  color: white;
  padding: 2px 4px;
  border-radius: 3px;
}
.vantry-count-added, .vantry-count-removed { font-family: monospace; font-size: 11px; font-weight: 500; }
.vantry-count-added { color: rgb(77, 179, 102); }
.vantry-count-removed { color: rgb(204, 77, 77); }
.vantry-diff-added, .vantry-diff-removed { padding: 2px 14px; }
.vantry-diff-added { background-color: rgb(230, 255, 230); }
.vantry-diff-removed { background-color: rgb(255, 230, 230); }
.vantry-diff-marker { font-family: monospace; font-size: 10px; font-weight: 500; }
.vantry-diff-text { font-family: monospace; font-size: 10px; }
.vantry-diff-added .vantry-diff-marker { color: rgb(77, 153, 77); }
.vantry-diff-added .vantry-diff-text { color: rgb(51, 128, 51); }
.vantry-diff-removed .vantry-diff-marker { color: rgb(204, 77, 77); }
.vantry-diff-removed .vantry-diff-text { color: rgb(179, 64, 64); }
.vantry-diff-more { font-family: monospace; font-size: 10px; color: @vantry_text_secondary; padding: 4px 14px; }
)css";

}  // namespace

// The colour is built on the first call and lives until the process exits, so a caller may keep
// the reference. The other accessors work the same way, which also makes them usable from another
// file's static initialisers, whatever order those run in.
const Gdk::RGBA& Palette::background() {
    // Prints as rgb(247,247,244): the slightly lower blue gives a warm off-white that stays
    // distinct from the pure white of the cards and bars.
    static const Gdk::RGBA colour = rgb(0.969, 0.969, 0.957);
    return colour;
}

// Several rules, such as the user's chat bubble and the error card's title, use the CSS keyword
// white instead of this colour, so they do not follow a change made here.
const Gdk::RGBA& Palette::white() {
    static const Gdk::RGBA colour = rgb(1.0, 1.0, 1.0);
    return colour;
}

const Gdk::RGBA& Palette::lightGray() {
    // Prints as rgb(224,224,224), from 0.88 times 255 = 224.4.
    static const Gdk::RGBA colour = rgb(0.88, 0.88, 0.88);
    return colour;
}

const Gdk::RGBA& Palette::accent() {
    static const Gdk::RGBA colour = rgb(0.2, 0.4, 0.95);
    return colour;
}

// Near-black instead of full black: 0.1 prints as rgb(26,26,26).
const Gdk::RGBA& Palette::textPrimary() {
    static const Gdk::RGBA colour = rgb(0.1, 0.1, 0.1);
    return colour;
}

// A solid mid-grey, printed as rgb(128,128,128). The similar vantry_system_secondary_label in the
// stylesheet is see-through black, so that one shifts with whatever lies behind it.
const Gdk::RGBA& Palette::textSecondary() {
    static const Gdk::RGBA colour = rgb(0.5, 0.5, 0.5);
    return colour;
}

// This and the system colours below are given as 8-bit channels divided by 255.0. The decimal
// point matters: 59 / 255 in whole numbers would be 0. Printing multiplies by 255 again, so the
// sheet gets exactly rgb(255,59,48).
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

// Kept apart from accent(): the rules use this blue only for the error card's details and fix
// buttons, so changing the accent leaves those two as they are.
const Gdk::RGBA& Palette::systemBlue() {
    static const Gdk::RGBA colour = rgb(0.0, 122 / 255.0, 1.0);
    return colour;
}

// Unlike lightGray(), this is dark enough to carry white text; the disabled primary button uses it
// as its background.
const Gdk::RGBA& Palette::systemGray() {
    static const Gdk::RGBA colour = rgb(142 / 255.0, 142 / 255.0, 147 / 255.0);
    return colour;
}

// Builds the whole text anew on each call and caches nothing. A vantry_ colour name used in the
// rule blocks needs its definition here, spelled the same way, because the compiler cannot check
// names inside the CSS strings; a missing one only shows up at run time.
std::string Palette::styleSheet() {
    std::string sheet;
    sheet += "@define-color vantry_background " + css(background()) + ";\n";
    sheet += "@define-color vantry_white " + css(white()) + ";\n";
    // Draws borders, rules and the idle send button. At half strength over the white toolbar, as
    // in the address bar, it comes out near 240: half of 224 plus half of 255.
    sheet += "@define-color vantry_light_gray " + css(lightGray()) + ";\n";
    // Marks links, primary buttons, the selected file row and the focused address bar, so one
    // change here recolours them together.
    sheet += "@define-color vantry_accent " + css(accent()) + ";\n";
    sheet += "@define-color vantry_text_primary " + css(textPrimary()) + ";\n";
    sheet += "@define-color vantry_text_secondary " + css(textSecondary()) + ";\n";
    // The system's named colours: error texts, status dots, the error card's buttons.
    sheet += "@define-color vantry_red " + css(systemRed()) + ";\n";
    // The name differs from vantry_light_gray by one word but the colour is much darker; swapping
    // them would leave the disabled primary button's white label hard to read.
    sheet += "@define-color vantry_gray " + css(systemGray()) + ";\n";
    // Green and orange are used only by the status dot, which picks its colour through an extra
    // class: .vantry-status-dot.green takes this one.
    sheet += "@define-color vantry_green " + css(systemGreen()) + ";\n";
    sheet += "@define-color vantry_orange " + css(systemOrange()) + ";\n";
    sheet += "@define-color vantry_yellow " + css(systemYellow()) + ";\n";
    sheet += "@define-color vantry_blue " + css(systemBlue()) + ";\n";
    // Written out by hand because it needs an alpha, which rgb() does not take. Half-transparent
    // black over white gives about 128 per channel, and over the 247 of the page background about
    // 124.
    sheet += "@define-color vantry_system_secondary_label rgba(0, 0, 0, 0.5);\n";
    // The error overlay's dark red card: sRGB 0.15, 0.1, 0.1.
    sheet += "@define-color vantry_error_card " + css(rgb(0.15, 0.1, 0.1)) + ";\n";
    // The raw strings go in unchanged, so their @ names are resolved by GTK and not by this
    // function.
    sheet += classes;
    // The chat rules come last, so where a widget matches rules of equal specificity in both
    // blocks, the chat block's declaration wins.
    sheet += chatClasses;
    return sheet;
}

// Safe to call repeatedly for the same display: calls after the first return early, so the
// provider is not added again. Call it on the GTK main thread, since neither the set nor GTK's
// style functions are guarded against concurrent use.
void Palette::installStyles(const Glib::RefPtr<Gdk::Display>& display) {
    // Keyed by the underlying C object, because separate RefPtr copies for one display all lead to
    // the same GdkDisplay.
    static std::set<GdkDisplay*> installed;
    // The null test has to come first, as the insert dereferences display. insert().second is
    // false when the display is already in the set, which ends a repeated call here.
    if (!display || !installed.insert(display->gobj()).second) return;
    auto provider = Gtk::CssProvider::create();
    // A CSS mistake does not throw: GTK reports the parsing error, drops the faulty part and keeps
    // the rest, so a typo shows up as a missing style.
    provider->load_from_data(styleSheet());
    // The display takes its own reference, so the provider outlives this local pointer.
    // Application priority places these rules above the theme's and below the user's own gtk.css.
    Gtk::StyleContext::add_provider_for_display(display, provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace vantry
