#pragma once

#include <gtkmm.h>

namespace vantry {

// Holds one child and never asks for more width than the limit, whatever the child would
// like (long text, a terminal's 80 columns); the child is laid out in the width it is given,
// so text wraps and a terminal fits instead of widening what holds it.
class WidthClamp : public Gtk::Widget {
  public:
    // The child is taken as this widget's own until the clamp goes.
    WidthClamp(Gtk::Widget& child, int maxWidth);
    ~WidthClamp() override;
    WidthClamp(const WidthClamp&) = delete;
    WidthClamp& operator=(const WidthClamp&) = delete;

    Gtk::Widget& child() { return child_; }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    Gtk::Widget& child_;
    const int maxWidth_;
};

}  // namespace vantry
