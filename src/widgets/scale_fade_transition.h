#pragma once

#include <gtkmm.h>

#include <chrono>
#include <cstdint>

namespace vantry {

// Shows and hides one child with a fade combined with a scale from `fromScale`, anchored at
// the child's bottom-leading corner (bottom left, bottom right in a right-to-left layout),
// eased out over `duration`. Hidden, it takes no room from its parent's layout and no
// pointer input. The scale is part of the child's allocation, so what the child reports
// of its place on screen is what is drawn.
class ScaleFadeTransition : public Gtk::Widget {
  public:
    ScaleFadeTransition(Gtk::Widget& child, double fromScale, std::chrono::milliseconds duration);
    ~ScaleFadeTransition() override;
    ScaleFadeTransition(const ScaleFadeTransition&) = delete;
    ScaleFadeTransition& operator=(const ScaleFadeTransition&) = delete;

    // Starts the appearance or the disappearance from wherever the transition stands.
    void setShown(bool shown);
    bool shown() const { return shown_; }
    // 0 while hidden, 1 once fully shown.
    double value() const { return value_; }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);
    void apply();
    void stopTicking();

    Gtk::Widget& child_;
    const double fromScale_;
    const std::chrono::milliseconds duration_;
    bool shown_ = false;
    double value_ = 0;
    double startValue_ = 0;
    std::int64_t startTime_ = -1;  // frame time of the first frame, in microseconds
    guint tickId_ = 0;
};

}  // namespace vantry
