#include "widgets/scroll_animation.h"

#include <algorithm>

namespace vantry {

ScrollAnimation::ScrollAnimation(Gtk::ScrolledWindow& window) : window_(window) {}

ScrollAnimation::~ScrollAnimation() {
    if (tickId_ != 0) window_.remove_tick_callback(tickId_);
}

void ScrollAnimation::scrollTo(TargetResolver target, Anchor anchor,
                               std::chrono::milliseconds duration, WhileMissing whileMissing) {
    target_ = std::move(target);
    anchor_ = anchor;
    duration_ = duration;
    whileMissing_ = whileMissing;
    startTime_ = -1;
    framesPastEnd_ = 0;
    if (tickId_ == 0)
        tickId_ = window_.add_tick_callback(sigc::mem_fun(*this, &ScrollAnimation::onTick));
}

std::optional<double> ScrollAnimation::targetValue(Gtk::Widget& widget, Anchor anchor) const {
    auto* content = window_.get_child();
    if (!content) return std::nullopt;
    double x = 0;
    double top = 0;
    if (!widget.translate_coordinates(*content, 0, 0, x, top)) return std::nullopt;
    const auto adjustment = window_.get_vadjustment();
    // The content (a viewport, or a list that scrolls itself) shows the part that starts at
    // the scrolled amount: positions in it are seen from there.
    top += adjustment->get_value();
    const double page = adjustment->get_page_size();
    const double height = widget.get_height();
    double value = anchor == Anchor::bottom ? top + height - page : top + height / 2 - page / 2;
    const double highest = std::max(adjustment->get_lower(), adjustment->get_upper() - page);
    return std::clamp(value, adjustment->get_lower(), highest);
}

bool ScrollAnimation::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
    // A list that is still making the widget gets a few frames more once the time is up.
    constexpr int maxFramesPastEnd = 10;
    auto* widget = target_ ? target_() : nullptr;
    const auto adjustment = window_.get_vadjustment();
    std::optional<double> target = widget ? targetValue(*widget, anchor_) : std::nullopt;
    const bool missing = !target;
    if (missing && whileMissing_ == WhileMissing::headToEnd)
        target = std::max(adjustment->get_lower(),
                          adjustment->get_upper() - adjustment->get_page_size());
    if (!target) {
        tickId_ = 0;
        return false;
    }
    const gint64 now = clock->get_frame_time();
    if (startTime_ < 0) {
        // The first frame only records where the scroll starts: a widget added just now
        // is laid out by the end of it.
        startTime_ = now;
        startValue_ = adjustment->get_value();
        return true;
    }
    const double total = static_cast<double>(duration_.count()) * 1000.0;
    const double progress = total <= 0 ? 1.0 : std::min(1.0, (now - startTime_) / total);
    const double eased = 1.0 - (1.0 - progress) * (1.0 - progress);
    adjustment->set_value(startValue_ + (*target - startValue_) * eased);
    if (progress < 1.0 || (missing && ++framesPastEnd_ <= maxFramesPastEnd)) return true;
    tickId_ = 0;
    return false;
}

}  // namespace vantry
