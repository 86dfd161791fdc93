#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "state/app_terminator.h"

namespace vantry {

class AppMenu;
class AppState;
class MainWindow;
class Updater;

// The application: one process per user session ("com.vantry.app"), one window. A second
// start with a URL ("vantry fendro://...") hands the URL to the running instance.
class VantryApp : public Gtk::Application {
  public:
    // Said once when the keyring refuses a new GitHub sign-in; the keyring's reason follows
    // the detail.
    static constexpr const char* signInNotSavedTitle = "Your GitHub sign-in could not be saved";
    static constexpr const char* signInNotSavedDetail =
        "Vantry shows you as signed in until you quit, but pushing and pulling need the "
        "sign-in saved in the keyring and will fail until it is. The keyring said: ";

    static Glib::RefPtr<VantryApp> create();
    ~VantryApp() override;

    // Logs the URL without its query and fragment and hands a GitHub sign-in callback on.
    void handleIncomingURL(const std::string& url);

    // Keeps the main window (or the first, when it is gone) and closes the other visible
    // top-level windows. Dialogs belong to their parent window and are not counted.
    void closeExtraWindows();

    // The state and window of this run; null before start-up and before the window is built.
    AppState* appState() const { return appState_.get(); }
    MainWindow* mainWindow() const { return window_.get(); }

  protected:
    VantryApp();

    void on_startup() override;
    void on_activate() override;
    void on_open(const type_vec_files& files, const Glib::ustring& hint) override;
    void on_shutdown() override;

  private:
    // The part of start-up that needs the keyring's answer.
    void finishStartup();
    MainWindow& showWindow();
    void scheduleExtraWindowCheck();
    void handleQuitSignals();

    // Declared in the order they are built; the window goes first on the way out.
    std::unique_ptr<Updater> updater_;
    std::shared_ptr<AppState> appState_;
    AppTerminator terminator_;
    std::unique_ptr<AppMenu> menu_;
    std::unique_ptr<MainWindow> window_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<guint> signalSources_;
    sigc::connection signInNotSaved_;
    // Asked for before start-up finished: shown or handed on when it has.
    bool activated_ = false;
    std::vector<std::string> pendingUrls_;
};

}  // namespace vantry
