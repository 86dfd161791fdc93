/*
 * Puts a width limit around one child: it caps the widths the child asks for, measures the child's
 * height at the width it will really get, and allocates it that same width from the left edge.
 */
#include "canvas/width_clamp.h"

#include <algorithm>

#include "widgets/accessible_name.h"

namespace vantry {

WidthClamp::WidthClamp(Gtk::Widget& child, int maxWidth) : child_(child), maxWidth_(maxWidth) {
    child_.set_parent(*this);
    AccessibleName::asGroup(*this);
}

// GTK wants a child unparented before its parent is finalized.
WidthClamp::~WidthClamp() { child_.unparent(); }

Gtk::SizeRequestMode WidthClamp::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void WidthClamp::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                               int& natural, int& minimumBaseline, int& naturalBaseline) const {
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        child_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        minimum = std::min(minimum, maxWidth_);
        // Natural must not fall below minimum. With a limit of 400, a child asking 500 and 900
        // reports 400 and 400.
        natural = std::min(std::max(natural, minimum), maxWidth_);
    } else {
        // Below 0 means no width is given. Otherwise the height is measured at the width
        // size_allocate_vfunc hands out.
        const int width = forSize < 0 ? -1 : std::min(forSize, maxWidth_);
        child_.measure(orientation, width, minimum, natural, minimumBaseline, naturalBaseline);
    }
    minimumBaseline = naturalBaseline = -1;
}

void WidthClamp::size_allocate_vfunc(int width, int height, int) {
    Gtk::Allocation allocation(0, 0, std::min(width, maxWidth_), height);
    child_.size_allocate(allocation, -1);
}

}  // namespace vantry
