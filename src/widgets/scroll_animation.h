#pragma once

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vantry {

// Scrolls a scrolled window smoothly (ease-out) so that one of its content's widgets sits
// at an anchor. The target position is worked out again on every frame, so a widget that
// was only just added, and is not laid out yet, is still reached.
class ScrollAnimation {
  public:
    enum class Anchor { bottom, center };
    // What a scroll does while its widget is missing.
    enum class WhileMissing {
        stop,       // the widget is gone: the scroll ends
        headToEnd,  // a lazily built list makes it only near the view: head for the end
    };
    // Finds the widget to scroll to at the moment of each frame; null when it has none.
    using TargetResolver = std::function<Gtk::Widget*()>;

    explicit ScrollAnimation(Gtk::ScrolledWindow& window);
    ~ScrollAnimation();
    ScrollAnimation(const ScrollAnimation&) = delete;
    ScrollAnimation& operator=(const ScrollAnimation&) = delete;

    // Starts (or restarts) the scroll. The target is resolved from the window's frames.
    void scrollTo(TargetResolver target, Anchor anchor, std::chrono::milliseconds duration,
                  WhileMissing whileMissing = WhileMissing::stop);

    // The adjustment value that puts the widget at the anchor, clamped to the scroll range;
    // none while the widget is not inside the window's content.
    std::optional<double> targetValue(Gtk::Widget& widget, Anchor anchor) const;

  private:
    bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);

    Gtk::ScrolledWindow& window_;
    TargetResolver target_;
    Anchor anchor_ = Anchor::bottom;
    std::chrono::milliseconds duration_{0};
    WhileMissing whileMissing_ = WhileMissing::stop;
    int framesPastEnd_ = 0;
    gint64 startTime_ = -1;  // frame time of the first frame, in microseconds
    double startValue_ = 0;
    guint tickId_ = 0;
};

}  // namespace vantry
