/*
 * Lays out the toolbar's buttons and address bar and forwards clicks to the callbacks in Actions.
 * It decides nothing itself: navigation, inspect and chat state come in through the setters. For
 * the two switches this makes a loop, in which a click runs the callback and the owner answers
 * with the new state, so the setters must change a button without setting off its callback again.
 */
#include "canvas/canvas_toolbar.h"

#include "widgets/accessible_name.h"

namespace vantry {

namespace {

void setUp(Gtk::Button& button, const char* iconName, const char* tooltip) {
    button.set_icon_name(iconName);
    button.set_tooltip_text(tooltip);
    AccessibleName::fromTooltip(button);
    button.add_css_class("flat");
    button.set_valign(Gtk::Align::CENTER);
    // A mouse click leaves the keyboard focus where it was, for instance in a text field.
    button.set_focus_on_click(false);
}

// Calling an empty std::function throws, so an action left unset makes its button do nothing.
void call(const std::function<void()>& action) {
    if (action) action();
}

}  // namespace

CanvasToolbar::CanvasToolbar(Actions actions)
    : actions_(std::move(actions)), urlBar_([this](const std::string& text) {
          if (actions_.navigate) actions_.navigate(text);
      }) {
    add_css_class("vantry-canvas-toolbar");

    setUp(back_, "go-previous-symbolic", "Back");
    setUp(forward_, "go-next-symbolic", "Forward");
    setUp(refresh_, "view-refresh-symbolic", "Refresh (Ctrl+R)");
    back_.signal_clicked().connect([this] { call(actions_.back); });
    forward_.signal_clicked().connect([this] { call(actions_.forward); });
    refresh_.signal_clicked().connect([this] { call(actions_.refresh); });
    leading_.add_css_class("vantry-toolbar-group");
    leading_.append(back_);
    leading_.append(forward_);
    leading_.append(refresh_);

    setUp(inspect_, "find-location-symbolic", "Inspect Mode (Ctrl+I)");
    setUp(chat_, "sidebar-show-right-symbolic", "Toggle Chat (Ctrl+\\)");
    // A click asks the canvas to flip its state; the button then shows whatever the state
    // says, which the canvas passes back through setInspectMode and setChatOpen.
    inspectToggled_ = inspect_.signal_toggled().connect([this] { call(actions_.toggleInspect); });
    chatToggled_ = chat_.signal_toggled().connect([this] { call(actions_.toggleChat); });
    trailing_.add_css_class("vantry-toolbar-group");
    trailing_.append(inspect_);
    trailing_.append(chat_);

    urlBar_.set_valign(Gtk::Align::CENTER);
    set_start_widget(leading_);
    set_center_widget(urlBar_);
    set_end_widget(trailing_);
    // Back and Forward start disabled until the owner reports a history.
    setNavigationState(false, false);
}

void CanvasToolbar::setNavigationState(bool canGoBack, bool canGoForward) {
    back_.set_sensitive(canGoBack);
    forward_.set_sensitive(canGoForward);
}

void CanvasToolbar::setGitControl(Gtk::Widget* control) {
    // Passing the same control again must not remove and re-add it.
    if (control == gitControl_) return;
    if (gitControl_) trailing_.remove(*gitControl_);
    gitControl_ = control;
    if (gitControl_) {
        gitControl_->set_margin_end(6);
        trailing_.prepend(*gitControl_);
    }
}

void CanvasToolbar::setInspectMode(bool on) {
    showActive(inspect_, inspectToggled_, on);
    urlBar_.setInspectMode(on);
}

void CanvasToolbar::setChatOpen(bool open) { showActive(chat_, chatToggled_, open); }

// set_active() emits toggled just as a click does. Without the block, showing a new state would
// run the callback, which asks the owner to flip that state back.
void CanvasToolbar::showActive(Gtk::ToggleButton& button, sigc::connection& toggled, bool active) {
    if (button.get_active() == active) return;
    toggled.block();
    button.set_active(active);
    toggled.unblock();
}

}  // namespace vantry
