#pragma once

#include <gtkmm.h>

#include <string>

namespace vantry {

// The load error above the start screen's content, with a button that dismisses it.
class LoadErrorBanner : public Gtk::Box {
  public:
    LoadErrorBanner();

    void setText(const std::string& text);
    std::string text() const { return text_.get_text(); }

    Gtk::Button& dismissButton() { return dismiss_; }
    sigc::signal<void()>& signalDismiss() { return dismissed_; }

  private:
    Gtk::Image icon_;
    Gtk::Label text_;
    Gtk::Button dismiss_;
    sigc::signal<void()> dismissed_;
};

}  // namespace vantry
