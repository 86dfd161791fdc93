#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

namespace vantry {

// The address field in the middle of the canvas toolbar. It shows the preview's address in
// its short form (displayURL), follows the preview until the user clicks into it, and hands
// the text to onNavigate unchanged on Return. While inspect mode is on an "Inspect" badge
// stands before the address. It loads nothing itself.
class URLBar : public Gtk::Box {
  public:
    explicit URLBar(std::function<void(const std::string&)> onNavigate);

    // The preview's address as the canvas state publishes it. The field shows a new address
    // unless the user is editing; the same address again changes nothing.
    void setCurrentURL(const std::string& url);
    void setInspectMode(bool on);

    bool isEditing() const { return isEditing_; }
    std::string editedURL() const { return field_.get_text(); }

    // For tests.
    Gtk::Entry& field() { return field_; }
    const Gtk::Widget& inspectBadge() const { return badge_; }
    void beginEditing();
    void submit();

  private:
    std::function<void(const std::string&)> onNavigate_;
    std::string currentURL_;
    bool isEditing_ = false;

    Gtk::Box badge_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Box badgeDot_;
    Gtk::Label badgeLabel_;
    Gtk::Entry field_;
};

}  // namespace vantry
