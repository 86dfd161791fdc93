#pragma once

#include <gtkmm.h>

#include <string>

namespace vantry {

// The small rounded badge with a spinner and a line of text that the canvas shows while the
// agent works. It is as wide as its text needs; its container places it.
class ProcessingIndicator : public Gtk::Box {
  public:
    explicit ProcessingIndicator(const std::string& message = {});

    void setMessage(const std::string& message);
    std::string message() const { return label_.get_text().raw(); }

  private:
    Gtk::Spinner spinner_;
    Gtk::Label label_;
};

}  // namespace vantry
