#include "app/api_key_setup_view.h"

#include <algorithm>

#include "build_settings.h"
#include "platform/debug_log.h"
#include "state/app_state.h"
#include "storage/keychain_store.h"
#include "widgets/accessible_name.h"
#include "widgets/alert.h"

namespace vantry {

APIKeySetupView::APIKeySetupView(AppState& appState)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 32),
      appState_(appState),
      title_("Vantry"),
      card_(Gtk::Orientation::VERTICAL, 16),
      prompt_("Enter your Anthropic API key"),
      invalidText_("Invalid API key format"),
      continueButton_("Continue") {
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);

    title_.add_css_class("vantry-title");
    append(title_);

    card_.add_css_class("vantry-card");
    card_.set_halign(Gtk::Align::CENTER);
    append(card_);

    prompt_.add_css_class("vantry-prompt");
    card_.append(prompt_);

    keyField_.add_css_class("vantry-key-field");
    keyField_.set_size_request(400, -1);
    keyField_.set_halign(Gtk::Align::CENTER);
    keyField_.property_placeholder_text() = std::string(build::apiKeyPrefix) + "...";
    // Return in the field submits nothing: only the button does.
    keyField_.signal_changed().connect(
        sigc::mem_fun(*this, &APIKeySetupView::updateContinueButton));
    AccessibleName::labelledBy(keyField_, {&prompt_});
    card_.append(keyField_);

    invalidText_.add_css_class("vantry-error-text");
    invalidText_.set_visible(false);
    card_.append(invalidText_);

    auto* linkLabel =
        Gtk::make_managed<Gtk::Label>(std::string("Get one at ") + build::apiKeyConsoleHost);
    consoleLink_.set_child(*linkLabel);
    AccessibleName::fromContent(consoleLink_);
    consoleLink_.add_css_class("vantry-link");
    consoleLink_.set_halign(Gtk::Align::CENTER);
    consoleLink_.set_cursor("pointer");
    consoleLink_.set_tooltip_text(build::apiKeyConsoleUrl);
    consoleLink_.signal_clicked().connect(sigc::mem_fun(*this, &APIKeySetupView::openKeyConsole));
    card_.append(consoleLink_);

    continueButton_.add_css_class("vantry-primary");
    continueButton_.set_halign(Gtk::Align::CENTER);
    continueButton_.signal_clicked().connect(sigc::mem_fun(*this, &APIKeySetupView::submitAPIKey));
    card_.append(continueButton_);
    updateContinueButton();

    // The key is the one thing to do here: the field takes the keyboard when shown.
    signal_map().connect([this] { keyField_.grab_focus(); });
}

APIKeySetupView::~APIKeySetupView() {
    // This GTK's masked field leaves two watches behind when it goes: one on the keyboard's
    // Caps Lock state and one on the focus of its inner text, which the window can keep
    // after the field is gone. Either would later reach freed memory (on a modifier key,
    // or when the window closes), so both go with the screen.
    GtkWidget* field = GTK_WIDGET(keyField_.gobj());
    auto forget = [field](gpointer instance) {
        g_signal_handlers_disconnect_matched(instance, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                             field);
    };
    if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(field))) {
        if (GdkDevice* keyboard = gdk_seat_get_keyboard(seat)) forget(keyboard);
    }
    for (GtkWidget* part = gtk_widget_get_first_child(field); part;
         part = gtk_widget_get_next_sibling(part))
        forget(part);
}

void APIKeySetupView::updateContinueButton() {
    continueButton_.set_sensitive(!keyField_.get_text().empty());
}

void APIKeySetupView::submitAPIKey() {
    // Exactly as typed: no trimming, no case folding, no length check.
    const std::string key = keyField_.get_text();
    if (!key.starts_with(build::apiKeyPrefix)) {
        isInvalid_ = true;
        invalidText_.set_visible(true);
        return;
    }
    // A keyring that refuses the key (locked, or none at all) does not stop this run: the
    // key is used until quit, and the user learns now, not at the next start, that it will
    // be asked for again. The answer comes after this screen has gone; the alert goes over
    // the window if it is still there.
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    KeychainStore::saveAPIKey(key, [window](const std::string& reason) {
        debugLog("[Vantry] The API key could not be saved to the keyring: " + reason);
        const auto shown = Gtk::Window::list_toplevels();
        const bool stillThere = std::find(shown.begin(), shown.end(), window) != shown.end();
        showAlert(stillThere ? window : nullptr, keyNotSavedTitle,
                  std::string(keyNotSavedDetail) + reason);
    });
    appState_.setApiKey(key);
    appState_.setCurrentScreen(AppState::Screen::open);
}

void APIKeySetupView::openKeyConsole() {
    const std::string url = build::apiKeyConsoleUrl;
    Gio::AppInfo::launch_default_for_uri_async(url, [url](Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
            Gio::AppInfo::launch_default_for_uri_finish(result);
        } catch (const Glib::Error& error) {
            debugLog("[Vantry] Could not open " + url + ": " + error.what());
        }
    });
}

}  // namespace vantry
