#include "widgets/scale_fade_transition.h"

#include <algorithm>

#include "widgets/accessible_name.h"

namespace vantry {

namespace {

// The ease-out of the platform's animations: fast at first, settling at the end.
double easeOut(double t) {
    const double u = 1 - std::clamp(t, 0.0, 1.0);
    return 1 - u * u * u;
}

}  // namespace

ScaleFadeTransition::ScaleFadeTransition(Gtk::Widget& child, double fromScale,
                                         std::chrono::milliseconds duration)
    : child_(child), fromScale_(fromScale), duration_(duration) {
    child_.set_parent(*this);
    AccessibleName::asGroup(*this);
    set_visible(false);
    apply();
}

ScaleFadeTransition::~ScaleFadeTransition() {
    stopTicking();
    child_.unparent();
}

void ScaleFadeTransition::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    set_can_target(shown);
    if (shown) set_visible(true);
    startValue_ = value_;
    // The first frame only records the start, so the first one drawn is where the
    // transition stands now (scaled down and clear when it appears).
    startTime_ = -1;
    if (!tickId_) tickId_ = add_tick_callback(sigc::mem_fun(*this, &ScaleFadeTransition::onTick));
    apply();
}

bool ScaleFadeTransition::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const std::int64_t now = clock->get_frame_time();
    if (startTime_ < 0) startTime_ = now;
    const double total = static_cast<double>(duration_.count()) * 1000.0;
    const double progress = total <= 0 ? 1.0 : std::min(1.0, (now - startTime_) / total);
    const double target = shown_ ? 1.0 : 0.0;
    value_ = startValue_ + (target - startValue_) * easeOut(progress);
    apply();
    if (progress < 1.0) return true;
    tickId_ = 0;
    if (!shown_) set_visible(false);
    return false;
}

void ScaleFadeTransition::stopTicking() {
    if (tickId_) remove_tick_callback(tickId_);
    tickId_ = 0;
}

void ScaleFadeTransition::apply() {
    child_.set_opacity(value_);
    queue_allocate();
}

Gtk::SizeRequestMode ScaleFadeTransition::get_request_mode_vfunc() const {
    return child_.get_request_mode();
}

void ScaleFadeTransition::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                        int& natural, int& minimumBaseline,
                                        int& naturalBaseline) const {
    // The scale is drawn, not laid out: the child keeps its full size in the layout.
    child_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void ScaleFadeTransition::size_allocate_vfunc(int width, int height, int baseline) {
    const double scale = fromScale_ + (1.0 - fromScale_) * value_;
    const bool rightToLeft = get_direction() == Gtk::TextDirection::RTL;
    const graphene_point_t anchor = GRAPHENE_POINT_INIT(rightToLeft ? static_cast<float>(width) : 0,
                                                        static_cast<float>(height));
    const graphene_point_t back = GRAPHENE_POINT_INIT(-anchor.x, -anchor.y);
    GskTransform* transform = gsk_transform_translate(nullptr, &anchor);
    transform =
        gsk_transform_scale(transform, static_cast<float>(scale), static_cast<float>(scale));
    transform = gsk_transform_translate(transform, &back);
    // The child takes the transform over.
    gtk_widget_allocate(child_.gobj(), width, height, baseline, transform);
}

}  // namespace vantry
