#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "project/discovered_app.h"
#include "project/discovered_backend.h"

namespace vantry {

// The monorepo app picker: "Select app to run", a menu of the discovered apps, the backend
// found beside them, Start and Cancel. It shows what it is given and reports the user's
// choices; the start screen holds the choice.
class AppPickerView : public Gtk::Box {
  public:
    AppPickerView();

    void update(const std::vector<DiscoveredApp>& apps,
                const std::optional<DiscoveredBackend>& backend,
                const std::optional<DiscoveredApp>& selected);

    sigc::signal<void(const DiscoveredApp&)>& signalChooseApp() { return chooseApp_; }
    sigc::signal<void()>& signalStart() { return start_; }
    sigc::signal<void()>& signalCancel() { return cancel_; }

    // For tests: the menu, its items (one per app, in order), the buttons.
    Gtk::MenuButton& menuButton() { return menu_; }
    std::string menuLabel() const { return menuLabel_.get_text(); }
    std::vector<Gtk::Button*> menuItems() const { return items_; }
    bool showsBackendLine() const { return backendLine_.get_visible(); }
    std::string backendText() const { return backendText_.get_text(); }
    Gtk::Button& startButton() { return startButton_; }
    Gtk::Button& cancelButton() { return cancelButton_; }

  private:
    void rebuildItems(const std::vector<DiscoveredApp>& apps);

    Gtk::Label prompt_;
    Gtk::MenuButton menu_;
    Gtk::Box menuLabelBox_;
    Gtk::Label menuLabel_;
    Gtk::Popover popover_;
    Gtk::Box itemBox_;
    std::vector<Gtk::Button*> items_;
    std::vector<std::string> itemIds_;
    Gtk::Box backendLine_;
    Gtk::Box backendDot_;
    Gtk::Label backendText_;
    Gtk::Button startButton_;
    Gtk::Button cancelButton_;

    sigc::signal<void(const DiscoveredApp&)> chooseApp_;
    sigc::signal<void()> start_;
    sigc::signal<void()> cancel_;
};

}  // namespace vantry
