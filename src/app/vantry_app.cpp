#include "app/vantry_app.h"

#include <glib-unix.h>

#include <csignal>

#include "app/app_menu.h"
#include "app/main_window.h"
#include "git/github_auth_manager.h"
#include "platform/debug_log.h"
#include "platform/main_queue.h"
#include "platform/updater.h"
#include "platform/url_parts.h"
#include "state/app_state.h"
#include "storage/keychain_store.h"
#include "widgets/alert.h"
#include "widgets/palette.h"

namespace vantry {

namespace {

constexpr std::chrono::milliseconds extraWindowCheckDelay{100};

// The window stays light whatever the desktop prefers.
void keepLightAppearance() {
    auto settings = Gtk::Settings::get_default();
    if (!settings) return;
    settings->property_gtk_application_prefer_dark_theme() = false;
    settings->property_gtk_application_prefer_dark_theme().signal_changed().connect([settings] {
        if (settings->property_gtk_application_prefer_dark_theme()) {
            settings->property_gtk_application_prefer_dark_theme() = false;
        }
    });
}

}  // namespace

VantryApp::VantryApp()
    : Gtk::Application("com.vantry.app", Gio::Application::Flags::HANDLES_OPEN) {}

VantryApp::~VantryApp() {
    signInNotSaved_.disconnect();
    for (guint source : signalSources_) g_source_remove(source);
}

Glib::RefPtr<VantryApp> VantryApp::create() {
    return Glib::make_refptr_for_instance(new VantryApp());
}

void VantryApp::on_startup() {
    Gtk::Application::on_startup();
    MainQueue::adoptCurrentThreadAsMain();
    // The keyring is asked first, in the background, while the rest starts up. What depends
    // on its answer (the first screen, the GitHub account) is made once it is in, so the
    // window opens on the right screen and the main thread never waits for the keyring.
    KeychainStore::preloadCredentials();
    hold();  // the run goes on while the window waits for the answer

    updater_ = std::make_unique<Updater>();
    keepLightAppearance();
    Palette::installStartStyles(Gdk::Display::get_default());
    handleQuitSignals();
    KeychainStore::whenCredentialsLoaded([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) finishStartup();
    });
}

void VantryApp::finishStartup() {
    // One state for the life of the process; it reads the key preloaded above to choose
    // (and announce) its first screen.
    appState_ = std::make_shared<AppState>();
    terminator_.setAppState(appState_);
    signInNotSaved_ = GitHubAuthManager::shared().signalTokenNotSaved().connect(
        [this](const std::string& reason) {
            showAlert(window_.get(), signInNotSavedTitle,
                      std::string(signInNotSavedDetail) + reason);
        });
    // The browser sign-in as an application action: whatever starts it (a sign-in button,
    // the desktop over D-Bus) goes the same way.
    add_action("github-sign-in", [] { GitHubAuthManager::shared().startOAuthFlow(); });

    menu_ = std::make_unique<AppMenu>(*this, *appState_, *updater_, [this] { quit(); });
    set_menubar(menu_->menubar());

    if (activated_) showWindow();
    for (const auto& url : pendingUrls_) {
        handleIncomingURL(url);
        scheduleExtraWindowCheck();
    }
    pendingUrls_.clear();
    release();
}

void VantryApp::on_activate() {
    activated_ = true;
    if (appState_) showWindow();
}

void VantryApp::on_open(const type_vec_files& files, const Glib::ustring&) {
    activated_ = true;
    if (!appState_) {
        for (const auto& file : files) pendingUrls_.push_back(file->get_uri());
        return;
    }
    showWindow();
    for (const auto& file : files) {
        handleIncomingURL(file->get_uri());
        scheduleExtraWindowCheck();
    }
}

void VantryApp::on_shutdown() {
    terminator_.stopAllServers();
    // A key saved just before quitting still reaches the keyring.
    KeychainStore::finishPendingWrites();
    Gtk::Application::on_shutdown();
}

MainWindow& VantryApp::showWindow() {
    if (!window_) {
        window_ = std::make_unique<MainWindow>(*appState_);
        add_window(*window_);
        window_->present();
        scheduleExtraWindowCheck();
    } else {
        window_->present();
    }
    return *window_;
}

void VantryApp::handleIncomingURL(const std::string& url) {
    // The callback's query carries the one-time code and state: never logged.
    debugLog("[Vantry] Received URL: " + UrlParts::split(url).redacted());
    if (GitHubAuthManager::isGitHubCallback(url)) GitHubAuthManager::shared().handleCallback(url);
}

void VantryApp::scheduleExtraWindowCheck() {
    MainQueue::postAfter(extraWindowCheckDelay, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) closeExtraWindows();
    });
}

void VantryApp::closeExtraWindows() {
    std::vector<Gtk::Window*> visible;
    for (auto* window : get_windows()) {
        if (window->get_visible() && !window->get_transient_for()) visible.push_back(window);
    }
    if (visible.size() < 2) return;

    Gtk::Window* keep = visible.front();
    for (auto* window : visible) {
        if (window == window_.get()) keep = window;
    }
    debugLog("[Vantry] Closing " + std::to_string(visible.size() - 1) + " extra window(s)");
    for (auto* window : visible) {
        if (window != keep) window->close();
    }
}

void VantryApp::handleQuitSignals() {
    // Ending the session or Ctrl+C in a terminal goes through the same way out as Quit, so
    // the project's servers are stopped.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        signalSources_.push_back(g_unix_signal_add(
            signal,
            [](gpointer app) -> gboolean {
                static_cast<VantryApp*>(app)->quit();
                return G_SOURCE_CONTINUE;
            },
            this));
    }
}

}  // namespace vantry
