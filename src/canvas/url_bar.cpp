#include "canvas/url_bar.h"

#include "preview/url_display.h"
#include "widgets/accessible_name.h"

namespace vantry {

URLBar::URLBar(std::function<void(const std::string&)> onNavigate)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), onNavigate_(std::move(onNavigate)) {
    add_css_class("vantry-url-bar");
    set_size_request(300, -1);

    badge_.add_css_class("vantry-inspect-badge");
    badge_.set_valign(Gtk::Align::CENTER);
    badgeDot_.add_css_class("vantry-inspect-dot");
    badgeDot_.set_valign(Gtk::Align::CENTER);
    badgeLabel_.set_text("Inspect");
    badge_.append(badgeDot_);
    badge_.append(badgeLabel_);
    badge_.set_visible(false);

    field_.set_has_frame(false);
    field_.set_placeholder_text("Enter URL");
    AccessibleName::set(field_, "Address");
    field_.set_hexpand(true);
    field_.set_valign(Gtk::Align::CENTER);
    // Wide enough for a typical address, and no wider than the toolbar's middle needs.
    field_.set_width_chars(20);
    field_.set_max_width_chars(56);
    // Control+Z undoes typing here; the window leaves the editing keys to a focused field.
    field_.property_enable_undo() = true;
    field_.signal_activate().connect(sigc::mem_fun(*this, &URLBar::submit));

    // Only a click starts editing; focus arriving by the keyboard does not.
    auto click = Gtk::GestureClick::create();
    click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    click->signal_pressed().connect([this](int, double, double) { beginEditing(); });
    field_.add_controller(click);

    append(badge_);
    append(field_);
}

void URLBar::setCurrentURL(const std::string& url) {
    // Only a new address rewrites the field: the canvas passes the address on every change
    // of its state (a hover, the server, the agent), and text the user is typing or has just
    // submitted stays until the preview actually shows another address.
    if (url == currentURL_) return;
    currentURL_ = url;
    if (!isEditing_) field_.set_text(displayURL(url));
}

void URLBar::setInspectMode(bool on) { badge_.set_visible(on); }

void URLBar::beginEditing() {
    isEditing_ = true;
    field_.grab_focus();
}

void URLBar::submit() {
    const std::string text = field_.get_text();
    if (onNavigate_) onNavigate_(text);
    isEditing_ = false;
    if (auto* root = get_root()) root->unset_focus();
}

}  // namespace vantry
