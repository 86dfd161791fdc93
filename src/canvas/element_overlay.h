#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <optional>

#include "inspect/element_info.h"

namespace vantry {

// The inspect-mode highlight: a thin blue frame with a faint blue fill over the hovered
// element's bounds, drawn over the whole preview area. Pointer events pass through it to the
// page. A new rectangle is reached with a short ease-out slide instead of a jump.
class ElementOverlay : public Gtk::DrawingArea {
  public:
    // How long the frame takes to move to a new rectangle.
    static constexpr std::int64_t animationMicroseconds = 100000;

    ElementOverlay();

    // The element to frame, in the preview's coordinates (the page's viewport).
    void setElementRect(const ElementInfo::Rect& rect);
    const std::optional<ElementInfo::Rect>& targetRect() const { return target_; }
    // Where the frame is drawn now (between the previous and the target while sliding).
    ElementInfo::Rect shownRect() const { return shown_; }

    // The frame's position at a point of an ease-out slide; progress runs from 0 to 1.
    static ElementInfo::Rect interpolate(const ElementInfo::Rect& from, const ElementInfo::Rect& to,
                                         double progress);

  private:
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);
    bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);

    std::optional<ElementInfo::Rect> target_;
    ElementInfo::Rect from_;
    ElementInfo::Rect shown_;
    std::int64_t startTime_ = -1;  // frame time the slide began; -1 until the first tick
    guint tickId_ = 0;
};

}  // namespace vantry
