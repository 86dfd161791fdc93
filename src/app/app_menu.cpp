/*
 * Wires the menu bar to application actions; menu items and handlers meet only through the action
 * names. A chosen command calls AppState, the updater or the checkpoint manager directly, or posts
 * an app notification and leaves the work to whoever listens. State flows back through update(),
 * which the constructor runs once and AppState's signals run again. Answers that come later, from
 * an update check or from an undo or redo, look at alive_ first and do nothing once the menu is
 * gone.
 */
#include "app/app_menu.h"

#include "agent/checkpoint_manager.h"
#include "platform/app_notifications.h"
#include "platform/debug_log.h"
#include "platform/updater.h"
#include "state/app_state.h"
#include "widgets/alert.h"
#include "widgets/confirmation.h"
#include "widgets/restore_alert.h"

namespace vantry {

namespace {

// The "app." prefix makes GTK look the action up on the application, where addAction registers it
// without the prefix. The names must match exactly: an item whose action is not found cannot be
// chosen.
Glib::RefPtr<Gio::MenuItem> item(const Glib::ustring& label, const Glib::ustring& action) {
    return Gio::MenuItem::create(label, "app." + action);
}

}  // namespace

AppMenu::AppMenu(Gtk::Application& application, AppState& appState, Updater& updater,
                 std::function<void()> quit)
    : application_(application), appState_(appState), updater_(updater), quit_(std::move(quit)) {
    addAction("check-for-updates", {}, [this] { checkForUpdates(); });
    addAction("quit", {"<Control>q"}, [this] { quit_(); });
    addAction(openProjectAction, {"<Control>o"}, [this] { openProject(); });

    // Actions kept in canvasActions_ are the ones update() switches on and off; a project command
    // that is registered without being stored here would stay enabled on every screen. The
    // argument false lets closeProject leave the canvas for the open screen.
    canvasActions_["close-project"] =
        addAction("close-project", {"<Control>w"}, [this] { appState_.closeProject(false); });
    canvasActions_["undo-change"] =
        addAction("undo-change", {"<Control>z"}, [this] { undoChange(); });
    canvasActions_["redo-change"] =
        addAction("redo-change", {"<Control><Shift>z"}, [this] { redoChange(); });
    canvasActions_["edit-with-ai"] = addAction("edit-with-ai", {"<Control>k"}, [] {
        postAppNotification(AppNotification::showCommandInput);
    });
    canvasActions_["refresh-preview"] = addAction("refresh-preview", {"<Control>r"}, [] {
        postAppNotification(AppNotification::refreshPreview);
    });
    canvasActions_["toggle-inspect"] = addAction("toggle-inspect", {"<Control>i"}, [] {
        postAppNotification(AppNotification::toggleInspect);
    });
    canvasActions_["toggle-chat"] = addAction("toggle-chat", {"<Control>backslash"}, [] {
        postAppNotification(AppNotification::toggleChat);
    });

    // A toggle: activating it flips AppState's switch, and AppState's switch drives its state.
    advancedMode_ = Gio::SimpleAction::create_bool("advanced-mode", appState_.advancedMode());
    // The new value comes from AppState, not from the action's own state, so a toggle that lags
    // behind cannot flip the switch the wrong way.
    advancedMode_->signal_activate().connect(
        [this](const Glib::VariantBase&) { appState_.setAdvancedMode(!appState_.advancedMode()); });
    // Serves callers that ask for a specific value instead of a flip. Once a handler is connected
    // here, GIO no longer stores the requested state by itself; the check mark moves when update()
    // calls set_state.
    advancedMode_->signal_change_state().connect([this](const Glib::VariantBase& value) {
        appState_.setAdvancedMode(
            Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(value).get());
    });
    application_.add_action(advancedMode_);
    application_.set_accels_for_action("app.advanced-mode", {"<Control><Shift>t"});

    buildMenubar();
    appState_.signalScreenChanged().connect(
        [this, alive = std::weak_ptr<bool>(alive_)](AppState::Screen) {
            // These connections are not cut when the menu goes, and AppState may live longer. The
            // weak pointer expires with alive_, so a late signal never touches a destroyed menu.
            if (alive.lock()) update();
        });
    appState_.signalAdvancedModeChanged().connect(
        [this, alive = std::weak_ptr<bool>(alive_)](bool) {
            if (alive.lock()) update();
        });
    // New actions start out enabled, so the rules have to be applied once before any signal
    // arrives.
    update();
}

Glib::RefPtr<Gio::SimpleAction> AppMenu::addAction(const std::string& name,
                                                   const std::vector<Glib::ustring>& accels,
                                                   std::function<void()> activate) {
    auto action = application_.add_action(name, sigc::slot<void()>(std::move(activate)));
    // Actions without a shortcut, such as the update check, pass an empty list and are registered
    // only.
    if (!accels.empty()) application_.set_accels_for_action("app." + name, accels);
    return action;
}

// Each section is set off from its neighbours by a separator, which is why even single items get a
// section of their own. Enabled flags and the check mark are not set here: GTK reads them from the
// actions.
void AppMenu::buildMenubar() {
    menubar_ = Gio::Menu::create();

    auto appMenu = Gio::Menu::create();
    auto updates = Gio::Menu::create();
    updates->append_item(item("Check for Updates...", "check-for-updates"));
    appMenu->append_section(updates);
    auto quitSection = Gio::Menu::create();
    quitSection->append_item(item("Quit", "quit"));
    appMenu->append_section(quitSection);
    menubar_->append_submenu("Vantry", appMenu);

    auto fileMenu = Gio::Menu::create();
    auto openSection = Gio::Menu::create();
    openSection->append_item(item("Open Project...", openProjectAction));
    fileMenu->append_section(openSection);
    auto closeSection = Gio::Menu::create();
    closeSection->append_item(item("Close Project", "close-project"));
    fileMenu->append_section(closeSection);
    menubar_->append_submenu("File", fileMenu);

    auto editMenu = Gio::Menu::create();
    auto history = Gio::Menu::create();
    history->append_item(item("Undo Change", "undo-change"));
    history->append_item(item("Redo Change", "redo-change"));
    editMenu->append_section(history);
    auto ai = Gio::Menu::create();
    ai->append_item(item("Edit with AI...", "edit-with-ai"));
    editMenu->append_section(ai);
    menubar_->append_submenu("Edit", editMenu);

    auto viewMenu = Gio::Menu::create();
    auto refresh = Gio::Menu::create();
    refresh->append_item(item("Refresh Preview", "refresh-preview"));
    viewMenu->append_section(refresh);
    auto panels = Gio::Menu::create();
    panels->append_item(item("Toggle Inspect Mode", "toggle-inspect"));
    panels->append_item(item("Toggle Chat Panel", "toggle-chat"));
    viewMenu->append_section(panels);
    menubar_->append_submenu("View", viewMenu);

    auto settingsMenu = Gio::Menu::create();
    settingsMenu->append_item(item("Advanced Mode (Terminal)", "advanced-mode"));
    menubar_->append_submenu("Settings", settingsMenu);
}

void AppMenu::update() {
    const bool onCanvas = appState_.currentScreen() == AppState::Screen::canvas;
    for (auto& [name, action] : canvasActions_) action->set_enabled(onCanvas);
    const bool advanced = appState_.advancedMode();
    bool shown = false;
    advancedMode_->get_state(shown);
    // set_state does not emit change-state, so writing the value back here does not loop into
    // setAdvancedMode.
    if (shown != advanced) advancedMode_->set_state(Glib::Variant<bool>::create(advanced));
}

void AppMenu::openProject() {
    // folderPanel_ is set from the moment the panel is created until it is answered. Choosing the
    // command again in between brings up the same panel instead of a second one.
    if (folderPanel_) {
        folderPanel_->show();
        return;
    }
    constexpr const char* message = "Select a project folder";
    // There may be no active window; the panel is then created without a parent, since the other
    // overload needs a reference to one.
    if (auto* parent = application_.get_active_window()) {
        folderPanel_ = Gtk::FileChooserNative::create(
            message, *parent, Gtk::FileChooser::Action::SELECT_FOLDER, "Open", "Cancel");
    } else {
        folderPanel_ = Gtk::FileChooserNative::create(
            message, Gtk::FileChooser::Action::SELECT_FOLDER, "Open", "Cancel");
    }
    folderPanel_->set_modal(true);
    folderPanel_->set_select_multiple(false);
    folderPanel_->signal_response().connect([this](int response) {
        // Moving the reference out empties the member, so the next Open Project builds a fresh
        // panel, on cancel as well. The local reference keeps this one alive until its folder has
        // been read.
        auto panel = std::move(folderPanel_);
        if (response != Gtk::ResponseType::ACCEPT) return;
        auto folder = panel->get_file();
        // A folder without a local path, such as some remote locations, yields an empty string and
        // is ignored.
        if (folder && !folder->get_path().empty()) appState_.loadProject(folder->get_path());
    });
    folderPanel_->show();
}

void AppMenu::undoChange() {
    // Without a checkpoint manager there is no history to step through, and the command does
    // nothing.
    if (const auto& checkpoints = appState_.checkpointManager())
        checkpoints->undoCheckpoint(restoreAlert());
}

void AppMenu::redoChange() {
    if (const auto& checkpoints = appState_.checkpointManager())
        checkpoints->redoCheckpoint(restoreAlert());
}

// What an undo or redo left alone, or could not write, is said in one alert.
std::function<void(const RestoreReport&)> AppMenu::restoreAlert() {
    // The window is looked up when the report arrives, not when the command was chosen, because
    // the active window may have changed by then.
    return [this, alive = std::weak_ptr<bool>(alive_)](const RestoreReport& report) {
        if (alive.lock()) showRestoreAlert(application_.get_active_window(), report);
    };
}

void AppMenu::checkForUpdates() {
    updater_.checkForUpdates([this, alive = std::weak_ptr<bool>(alive_)](UpdateCheckResult result) {
        if (alive.lock()) showUpdateResult(result);
    });
}

// Turns each outcome into a title and a detail text. Only updateAvailable asks a question; the
// other outcomes end in a plain information message with nothing to decide.
void AppMenu::showUpdateResult(const UpdateCheckResult& result) {
    using Outcome = UpdateCheckResult::Outcome;
    Glib::ustring title;
    Glib::ustring detail;
    bool offerDownload = false;
    switch (result.outcome) {
        case Outcome::notConfigured:
            title = "Updates are not available";
            detail = "This build of Vantry has no update feed.";
            break;
        case Outcome::upToDate:
            title = "You're up to date!";
            // Here the version is the one in use; for updateAvailable the same field holds the one
            // on offer.
            detail = "Vantry " + result.version + " is currently the newest version available.";
            break;
        case Outcome::updateAvailable:
            title = "A new version of Vantry is available!";
            detail = "Vantry " + result.version +
                     " is now available. Would you like to open its download page?";
            offerDownload = true;
            break;
        case Outcome::failed:
            title = "Update check failed";
            // The checker's own message is shown unchanged.
            detail = result.message;
            break;
    }

    auto* parent = application_.get_active_window();
    if (!offerDownload) {
        showAlert(parent, title, detail, Gtk::MessageType::INFO);
        return;
    }
    // A question: "Later" has the keyboard and answers Return and Escape.
    auto* dialog = Gtk::manage(
        Confirmation::build(parent, title, detail.raw(), {{"Later"}, {"Download"}}).release());
    // The URL is copied into the handler because result is only a reference and the answer comes
    // after this method has returned.
    dialog->signal_response().connect([downloadUrl = result.downloadUrl](int response) {
        // Answers count from 0 in the order of the button list: "Later" is 0 and "Download" is 1.
        // Any other response opens nothing, and neither does an empty URL.
        if (Confirmation::answerOf(response) != 1 || downloadUrl.empty()) return;
        Gio::AppInfo::launch_default_for_uri_async(
            downloadUrl, [downloadUrl](Glib::RefPtr<Gio::AsyncResult>& done) {
                try {
                    // A failed launch is reported only here, as an exception from finish; it is
                    // logged and the user sees no further message.
                    Gio::AppInfo::launch_default_for_uri_finish(done);
                } catch (const Glib::Error& error) {
                    debugLog("[Vantry] Could not open " + downloadUrl + ": " + error.what());
                }
            });
    });
    // release() above gave up the unique pointer, so the dialog outlives this scope and its end is
    // tied to the answer instead.
    releaseWhenAnswered(*dialog);
    dialog->present();
}

}  // namespace vantry
