#pragma once

#include <gtkmm.h>

#include "start_logic/start_content.h"

namespace vantry {

// One checklist row of the project progress: a small status icon (a green dot when done, a
// turning arc while under way, an empty ring otherwise) and the step's text.
class StatusRow : public Gtk::Box {
  public:
    StatusRow();
    ~StatusRow() override;

    void show(const StepRow& row);

    StepIcon shownIcon() const { return icon_; }
    std::string text() const { return text_.get_text(); }
    // The arc turns while it is shown.
    bool isSpinning() const { return spinTick_ != 0; }

  private:
    void draw(const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height);
    void startSpinner();
    void stopSpinner();

    Gtk::DrawingArea iconArea_;
    Gtk::Label text_;
    StepIcon icon_ = StepIcon::pending;
    guint spinTick_ = 0;
    gint64 spinStart_ = 0;
    double angle_ = 0;
};

}  // namespace vantry
