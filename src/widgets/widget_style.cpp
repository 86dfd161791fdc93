#include "widgets/widget_style.h"

#include <map>

namespace vantry {

namespace {

const Glib::RefPtr<Gtk::CssProvider>& providerFor(const std::string& declarations) {
    static std::map<std::string, Glib::RefPtr<Gtk::CssProvider>> providers;
    auto& provider = providers[declarations];
    if (!provider) {
        provider = Gtk::CssProvider::create();
        provider->load_from_data("* { " + declarations + " }");
    }
    return provider;
}

}  // namespace

void applyWidgetStyle(Gtk::Widget& widget, const std::string& declarations) {
    const auto& provider = providerFor(declarations);
    // Just below the application's style sheet, so that its state rules (a selected row's
    // white) still win over the data colour.
    widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION - 1);
}

void removeWidgetStyle(Gtk::Widget& widget, const std::string& declarations) {
    widget.get_style_context()->remove_provider(providerFor(declarations));
}

Gtk::Widget* makeRule() {
    auto* rule = Gtk::make_managed<Gtk::Box>();
    rule->add_css_class("vantry-rule");
    rule->set_size_request(-1, 1);
    return rule;
}

void startWithOverlayScrollBars(Gtk::ScrolledWindow& window) {
    for (auto* bar : {window.get_vscrollbar(), window.get_hscrollbar()})
        if (bar) bar->add_css_class("overlay-indicator");
}

std::string cssColour(const Gdk::RGBA& colour) { return colour.to_string(); }

Glib::ustring validText(const std::string& text) {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    Glib::ustring result(valid);
    g_free(valid);
    return result;
}

}  // namespace vantry
