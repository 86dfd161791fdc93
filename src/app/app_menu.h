#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <string>

namespace vantry {

class AppState;
class Updater;
struct RestoreReport;
struct UpdateCheckResult;

// The menu bar and its application actions ("app.open-project" ...). Commands that belong
// to a running project are enabled only on the canvas; the rules are re-applied whenever
// AppState changes. The Advanced Mode toggle and AppState.advancedMode follow each other.
class AppMenu {
  public:
    // File › Open Project... (Ctrl+O), as an application action.
    static constexpr const char* openProjectAction = "open-project";

    // quit ends the application (termination runs on the way out).
    AppMenu(Gtk::Application& application, AppState& appState, Updater& updater,
            std::function<void()> quit);

    const Glib::RefPtr<Gio::Menu>& menubar() const { return menubar_; }

    // Re-reads AppState: enabled flags and the toggle's state.
    void update();

  private:
    Glib::RefPtr<Gio::SimpleAction> addAction(const std::string& name,
                                              const std::vector<Glib::ustring>& accels,
                                              std::function<void()> activate);
    void buildMenubar();

    void openProject();
    void undoChange();
    void redoChange();
    std::function<void(const RestoreReport&)> restoreAlert();
    void checkForUpdates();
    void showUpdateResult(const UpdateCheckResult& result);

    Gtk::Application& application_;
    AppState& appState_;
    Updater& updater_;
    std::function<void()> quit_;

    Glib::RefPtr<Gio::Menu> menubar_;
    // Enabled only while the canvas is shown.
    std::map<std::string, Glib::RefPtr<Gio::SimpleAction>> canvasActions_;
    Glib::RefPtr<Gio::SimpleAction> advancedMode_;
    Glib::RefPtr<Gtk::FileChooserNative> folderPanel_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantry
