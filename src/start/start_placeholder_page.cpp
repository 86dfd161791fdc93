/*
 * Shows the current screen's name and the last load error in a centred column. Both labels are
 * rewritten from AppState at each of its change signals.
 */
#include "start/start_placeholder_page.h"

#include "state/app_state.h"

namespace vantry {

StartPlaceholderPage::StartPlaceholderPage(AppState& appState)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12), appState_(appState) {
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    screen_.add_css_class("vantry-page-title");
    loadError_.add_css_class("vantry-error-text");
    loadError_.set_wrap(true);
    loadError_.set_max_width_chars(60);
    append(screen_);
    append(loadError_);
    // Connected through mem_fun, the slot goes away with this widget, so no destructor is needed.
    appState_.signalChanged().connect(sigc::mem_fun(*this, &StartPlaceholderPage::update));
    // The signal reports later changes only, so the first state is read here.
    update();
}

void StartPlaceholderPage::update() {
    screen_.set_text(std::string(screenName(appState_.currentScreen())));
    const auto& error = appState_.loadError();
    loadError_.set_text(error.value_or(""));
    loadError_.set_visible(error.has_value());
}

}  // namespace vantry
