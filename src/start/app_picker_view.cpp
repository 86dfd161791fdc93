/*
 * Builds the picker once in the constructor and refreshes it through update(), which can be called
 * again as the apps, the backend or the selection change. A choice makes a round trip: clicking an
 * item closes the menu and emits chooseApp_, while the label and the Start button change only when
 * the owner calls update() with the new selection.
 */
#include "start/app_picker_view.h"

#include "start_logic/app_picker_rules.h"
#include "widgets/accessible_name.h"

namespace vantry {

AppPickerView::AppPickerView()
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12),
      prompt_("Select app to run"),
      itemBox_(Gtk::Orientation::VERTICAL, 0),
      backendLine_(Gtk::Orientation::HORIZONTAL, 4),
      startButton_("Start"),
      cancelButton_("Cancel") {
    set_size_request(200, -1);
    set_halign(Gtk::Align::CENTER);

    prompt_.add_css_class("vantry-app-picker-prompt");
    append(prompt_);

    // The label starts at the menu's leading edge and is cut at 160 points.
    menuLabel_.add_css_class("vantry-app-menu-label");
    menuLabel_.set_xalign(0);
    menuLabel_.set_size_request(160, -1);
    // One character keeps the label's natural width below the 160 requested above, so the request
    // decides the width and a long name is cut instead of widening the menu.
    menuLabel_.set_max_width_chars(1);
    menuLabel_.set_halign(Gtk::Align::START);
    menuLabel_.set_ellipsize(Pango::EllipsizeMode::END);
    menuLabel_.set_single_line_mode(true);
    menuLabelBox_.append(menuLabel_);
    // As wide as the menu: the menu centres what it holds.
    menuLabelBox_.set_size_request(200, -1);
    menu_.set_child(menuLabelBox_);
    menu_.add_css_class("vantry-app-menu");
    menu_.set_always_show_arrow(false);
    menu_.set_halign(Gtk::Align::CENTER);
    popover_.set_child(itemBox_);
    popover_.set_has_arrow(false);
    menu_.set_popover(popover_);
    append(menu_);

    backendDot_.add_css_class("vantry-backend-dot");
    backendDot_.set_valign(Gtk::Align::CENTER);
    backendLine_.append(backendDot_);
    backendText_.add_css_class("vantry-backend-text");
    backendLine_.append(backendText_);
    backendLine_.set_halign(Gtk::Align::CENTER);
    append(backendLine_);

    startButton_.add_css_class("vantry-plain");
    startButton_.add_css_class("vantry-app-start");
    startButton_.set_size_request(200, -1);
    startButton_.signal_clicked().connect([this] { start_.emit(); });
    append(startButton_);

    cancelButton_.add_css_class("vantry-plain");
    cancelButton_.add_css_class("vantry-app-cancel");
    cancelButton_.set_halign(Gtk::Align::CENTER);
    cancelButton_.signal_clicked().connect([this] { cancel_.emit(); });
    append(cancelButton_);
}

void AppPickerView::update(const std::vector<DiscoveredApp>& apps,
                           const std::optional<DiscoveredBackend>& backend,
                           const std::optional<DiscoveredApp>& selected) {
    rebuildItems(apps);
    menuLabel_.set_text(AppPickerRules::menuLabelText(selected));
    // The menu's own button is announced by its owner's name: what the menu shows.
    AccessibleName::set(menu_, AppPickerRules::menuLabelText(selected));
    // Without a backend the line is hidden and its old text stays in the label; the next update
    // that has a backend writes it afresh.
    backendLine_.set_visible(backend.has_value());
    if (backend) backendText_.set_text(AppPickerRules::backendLineText(*backend));
    // With nothing selected the button cannot be clicked, so start_ is not emitted by a click
    // until an update brings a selection.
    startButton_.set_sensitive(selected.has_value());
}

// Compares the ids, in order, with those of the last build and keeps the buttons when they are
// equal. After "a", "b", another "a", "b" changes nothing, while "b", "a" builds both again. An
// update made in answer to a click thus leaves the clicked button in place if the apps are the
// same.
void AppPickerView::rebuildItems(const std::vector<DiscoveredApp>& apps) {
    std::vector<std::string> ids;
    for (const auto& app : apps) ids.push_back(app.id);
    if (ids == itemIds_) return;
    itemIds_ = std::move(ids);

    while (auto* child = itemBox_.get_first_child()) itemBox_.remove(*child);
    // The buttons are managed, so removing them from the box released them; the pointers kept here
    // must go too.
    items_.clear();
    for (const auto& app : apps) {
        auto* item = Gtk::make_managed<Gtk::Button>(AppPickerRules::menuItemText(app));
        item->add_css_class("flat");
        // A button made from a text holds a label, which is centred unless told otherwise.
        if (auto* label = dynamic_cast<Gtk::Label*>(item->get_child())) label->set_xalign(0);
        // The app is captured by copy because the caller's vector need not outlive this call. The
        // popover does not close by itself for a plain button, so it is closed here, before the
        // choice is reported.
        item->signal_clicked().connect([this, app] {
            popover_.popdown();
            chooseApp_.emit(app);
        });
        itemBox_.append(*item);
        items_.push_back(item);
    }
}

}  // namespace vantry
