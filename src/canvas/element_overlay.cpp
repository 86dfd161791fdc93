/*
 * Draws a frame around a target rectangle and slides it there when the target changes.
 * setElementRect() stores the target and either places the frame at once or starts a tick
 * callback. Each tick moves the shown rectangle along an eased path and queues a redraw, and the
 * draw function paints whatever is shown at that moment.
 */
#include "canvas/element_overlay.h"

#include <algorithm>

#include "widgets/palette.h"

namespace vantry {

namespace {

constexpr double strokeWidth = 2;
constexpr double fillOpacity = 0.1;

// Cubic ease-out, fast at first and slow at the end: t = 0.5 gives 1 - 0.125 = 0.875. The clamp
// keeps a late frame, whose progress exceeds 1, from overshooting the target.
double easeOut(double t) {
    const double u = 1 - std::clamp(t, 0.0, 1.0);
    return 1 - u * u * u;
}

}  // namespace

ElementOverlay::ElementOverlay() {
    add_css_class("vantry-element-overlay");
    // The page under the frame keeps receiving the pointer, so hover and click still work.
    set_can_target(false);
    set_can_focus(false);
    set_draw_func(sigc::mem_fun(*this, &ElementOverlay::draw));
}

ElementInfo::Rect ElementOverlay::interpolate(const ElementInfo::Rect& from,
                                              const ElementInfo::Rect& to, double progress) {
    const double p = easeOut(progress);
    auto mix = [p](double a, double b) { return a + (b - a) * p; };
    return {mix(from.x, to.x), mix(from.y, to.y), mix(from.width, to.width),
            mix(from.height, to.height)};
}

void ElementOverlay::setElementRect(const ElementInfo::Rect& rect) {
    if (target_ == rect) return;
    const bool first = !target_.has_value() || !get_mapped();
    target_ = rect;
    if (first) {
        // Appearing, the frame is put in place at once; only moves slide.
        shown_ = rect;
        if (tickId_) remove_tick_callback(tickId_);
        tickId_ = 0;
        queue_draw();
        return;
    }
    // A slide interrupted halfway continues from where the frame is drawn now, not from its old
    // target. Resetting the start time lets a tick callback that is already running serve the new
    // slide.
    from_ = shown_;
    startTime_ = -1;
    if (!tickId_) tickId_ = add_tick_callback(sigc::mem_fun(*this, &ElementOverlay::onTick));
}

bool ElementOverlay::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const std::int64_t now = clock->get_frame_time();
    if (startTime_ < 0) startTime_ = now;
    const double progress = static_cast<double>(now - startTime_) / animationMicroseconds;
    shown_ = interpolate(from_, *target_, progress);
    queue_draw();
    if (progress >= 1) {
        // Returning false removes the callback, so the id is cleared with it; the next move then
        // adds a new one.
        shown_ = *target_;
        tickId_ = 0;
        return false;
    }
    return true;
}

void ElementOverlay::draw(const Cairo::RefPtr<Cairo::Context>& cr, int, int) {
    if (!target_) return;
    const auto& blue = Palette::systemBlue();
    const auto r = shown_;
    cr->rectangle(r.x, r.y, r.width, r.height);
    cr->set_source_rgba(blue.get_red(), blue.get_green(), blue.get_blue(), fillOpacity);
    // The path is kept after filling because the stroke below uses it again.
    cr->fill_preserve();
    // Centred on the outline: half inside the element, half outside.
    cr->set_source_rgba(blue.get_red(), blue.get_green(), blue.get_blue(), 1.0);
    cr->set_line_width(strokeWidth);
    cr->set_line_cap(Cairo::Context::LineCap::BUTT);
    cr->set_line_join(Cairo::Context::LineJoin::MITER);
    cr->set_miter_limit(10);
    cr->stroke();
}

}  // namespace vantry
