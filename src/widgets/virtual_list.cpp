/*
 * Lays out a scrollable column of rows while giving widgets just to those near the view. Changes
 * to the data or the settings queue a resize or an allocation; the layout itself happens in
 * size_allocate_vfunc, which turns the scroll value into an anchor (a row and a distance from its
 * top), binds and measures rows around it until the range settles, then updates the adjustments
 * and places the rows. Heights answers offset and index questions from two Fenwick trees, filling
 * in an estimate for unmeasured rows. Widgets move between live_, keyed by row index, and pool_,
 * keyed by kind, and stay children of the list in both.
 */
#include "widgets/virtual_list.h"

#include <algorithm>
#include <cmath>

#include "widgets/accessible_name.h"

namespace vantry {

namespace {

// Rows kept per kind for reuse once they leave the view; the rest are destroyed.
constexpr std::size_t pooledRowsPerKind = 8;
// Counted for rows not measured yet while nothing has been measured.
constexpr int defaultEstimate = 24;
// Layout passes per allocation: rows measured in one pass can move the range in view.
constexpr int layoutPasses = 8;

// Isolates the lowest set bit, which is the number of rows a tree node covers: 12 (binary 1100)
// gives 4. Zero gives 0 and would never advance a walk, so the upward walk starts at index + 1 and
// the downward ones stop at 0.
std::size_t lowBit(std::size_t index) { return index & (~index + 1); }

}  // namespace

// ---- heights ----

void VirtualList::Heights::reset(std::size_t count) {
    heights_.assign(count, -1);
    // The trees are one longer than the rows because node 0 is unused; row i is entered at node i
    // + 1.
    heightSums_.assign(count + 1, 0);
    measuredCounts_.assign(count + 1, 0);
    measuredTotal_ = 0;
    measuredRows_ = 0;
}

// The trees cannot simply be cut or extended, since a new node may have to cover old rows. They
// are rebuilt by entering the kept heights again.
void VirtualList::Heights::resize(std::size_t count) {
    std::vector<int> kept = std::move(heights_);
    kept.resize(count, -1);
    reset(count);
    for (std::size_t index = 0; index < count; ++index)
        if (kept[index] >= 0) set(index, kept[index]);
}

// Adds a change to the totals and to the nodes that cover the row. With 8 rows, row 4 updates
// nodes 5, 6 and 8. A negative height with a count of -1 takes a measurement out again.
void VirtualList::Heights::add(std::size_t index, std::int64_t height, int measuredCount) {
    measuredTotal_ += height;
    measuredRows_ += measuredCount;
    for (std::size_t node = index + 1; node < heightSums_.size(); node += lowBit(node)) {
        heightSums_[node] += height;
        measuredCounts_[node] += measuredCount;
    }
}

void VirtualList::Heights::forget(std::size_t index) {
    if (heights_[index] < 0) return;
    // The old height must leave the sums before the -1 overwrites it.
    add(index, -heights_[index], -1);
    heights_[index] = -1;
}

void VirtualList::Heights::forgetAll() {
    if (measuredRows_ > 0) reset(heights_.size());
}

void VirtualList::Heights::set(std::size_t index, int height) {
    // A negative height would read as "not measured", so 0 is the least that is stored.
    height = std::max(0, height);
    if (heights_[index] == height) return;
    // Takes out the earlier measurement, if there is one, so that the row is not counted twice.
    forget(index);
    heights_[index] = height;
    add(index, height, 1);
}

// A fixed estimate wins over the average. Without one the result shifts as rows are measured, and
// with it the offsets of rows below unmeasured ones.
int VirtualList::Heights::estimate() const {
    if (fixedEstimate_ > 0) return fixedEstimate_;
    if (measuredRows_ == 0) return defaultEstimate;
    return static_cast<int>(
        std::llround(static_cast<double>(measuredTotal_) / static_cast<double>(measuredRows_)));
}

int VirtualList::Heights::height(std::size_t index) const {
    return heights_[index] >= 0 ? heights_[index] : estimate();
}

// Sums the measured heights before the row and counts the estimate for the rest. With rows 0 to 2
// measured at 30, 30 and 36, no fixed estimate and a spacing of 2, offsetOf(5) is 96 + 2 * 32 + 5
// * 2 = 170. An index equal to the count gives the end of the list, including a spacing after the
// last row.
std::int64_t VirtualList::Heights::offsetOf(std::size_t index) const {
    index = std::min(index, heights_.size());
    std::int64_t sum = 0;
    std::int64_t measured = 0;
    for (std::size_t node = index; node > 0; node -= lowBit(node)) {
        sum += heightSums_[node];
        measured += measuredCounts_[node];
    }
    const auto rows = static_cast<std::int64_t>(index);
    return sum + (rows - measured) * estimate() + rows * spacing_;
}

std::size_t VirtualList::Heights::indexAt(std::int64_t offset) const {
    const std::size_t count = heights_.size();
    if (count == 0 || offset <= 0) return 0;
    const std::int64_t rowEstimate = estimate();
    // Down the tree: the most rows whose tops all lie at or above the offset.
    std::size_t step = 1;
    while (step * 2 <= count) step *= 2;
    // With five unmeasured rows of 24, no spacing and an offset of 50, step 4 is refused (96),
    // step 2 is taken (48) and step 1 is refused (72), so the answer is row 2. Spacing counts as
    // part of the row above it.
    std::size_t rows = 0;
    std::int64_t reached = 0;
    for (; step > 0; step /= 2) {
        const std::size_t node = rows + step;
        if (node > count) continue;
        const auto span = static_cast<std::int64_t>(step);
        const std::int64_t block =
            heightSums_[node] + (span - measuredCounts_[node]) * rowEstimate + span * spacing_;
        if (reached + block <= offset) {
            rows = node;
            reached += block;
        }
    }
    // An offset beyond the end takes in all rows, which would be one past the last index.
    return std::min(rows, count - 1);
}

std::int64_t VirtualList::Heights::total() const {
    if (heights_.empty()) return 0;
    // offsetOf counts a spacing after the last row too, but spacing belongs only between rows.
    return offsetOf(heights_.size()) - spacing_;
}

// ---- the list ----

VirtualList::VirtualList(Rows rows)
    : Glib::ObjectBase("VantryVirtualList"),
      Gtk::Scrollable(),
      Gtk::Widget(),
      rows_(std::move(rows)) {
    // Rows in the overscan margin are allocated partly or wholly outside the list's bounds and
    // must be clipped.
    set_overflow(Gtk::Overflow::HIDDEN);
    set_focusable(false);
    AccessibleName::asGroup(*this);
    add_css_class("vantry-virtual-list");
    heights_.reset(0);
    // Covers adjustments handed over from outside as well as those that ensureAdjustments creates.
    vadjustmentGiven_ =
        property_vadjustment().signal_changed().connect([this] { adoptAdjustments(); });
    hadjustmentGiven_ =
        property_hadjustment().signal_changed().connect([this] { adoptAdjustments(); });
}

VirtualList::~VirtualList() {
    // The object may outlive this list (a scrolled window holds it until the window goes):
    // nothing it signals may reach the list from now on.
    for (auto* connection :
         {&vadjustmentGiven_, &hadjustmentGiven_, &vadjustmentChanged_, &hadjustmentChanged_})
        connection->disconnect();
    leaveScrolledWindow();
    // The rows go without unbind: the caller's data may be gone already.
    while (auto* child = get_first_child()) child->unparent();
}

void VirtualList::leaveScrolledWindow() {
    // Through the toolkit's own calls: the scrolled window's wrapper may belong to an owner
    // that is being destroyed around this list.
    auto* self = Gtk::Widget::gobj();
    auto* parent = gtk_widget_get_parent(self);
    if (GTK_IS_SCROLLED_WINDOW(parent) &&
        gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(parent)) == self)
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(parent), nullptr);
}

void VirtualList::adoptAdjustments() {
    const auto take = [this](const Glib::RefPtr<Gtk::Adjustment>& given,
                             Glib::RefPtr<Gtk::Adjustment>& held, sigc::connection& changed) {
        // Either property's change runs this for both adjustments, so the one that did not change
        // must keep its connection and cause no layout.
        if (given == held) return;
        changed.disconnect();
        held = given;
        if (held)
            changed = held->signal_value_changed().connect([this] {
                // A layout sets the value itself through configureAdjustments; without this check
                // it would queue another layout from within.
                if (!configuring_) queue_allocate();
            });
        queue_allocate();
    };
    take(property_vadjustment().get_value(), vadjustment_, vadjustmentChanged_);
    take(property_hadjustment().get_value(), hadjustment_, hadjustmentChanged_);
}

// Assigning the property triggers adoptAdjustments, which fills the held pointers. The layout
// dereferences both, so this has to run first.
void VirtualList::ensureAdjustments() {
    if (!vadjustment_) property_vadjustment() = Gtk::Adjustment::create(0, 0, 0);
    if (!hadjustment_) property_hadjustment() = Gtk::Adjustment::create(0, 0, 0);
}

void VirtualList::setCount(std::size_t count) {
    // Rows are released while the old count and heights still stand, so unbind gets the index the
    // row was bound to. The widgets go to the pool for the next layout.
    releaseAll();
    count_ = count;
    heights_.reset(count);
    if (target_ && target_->index >= count) target_.reset();
    queue_resize();
}

// Works from the highest bound index down, so rows below the new count keep their widgets. A row
// with the focus is released as well if its index no longer exists.
void VirtualList::resize(std::size_t count) {
    while (!live_.empty() && live_.rbegin()->first >= count) releaseRow(live_.rbegin()->first);
    count_ = count;
    heights_.resize(count);
    if (target_ && target_->index >= count) target_.reset();
    queue_resize();
}

void VirtualList::rowsChanged(std::size_t first, std::size_t count) {
    // Cuts the range to the list: with 10 rows, first 8 and count 5 give an end of 10. Capping
    // count first keeps a huge value from wrapping the sum round.
    const std::size_t end = std::min(count_, first + std::min(count, count_));
    if (first >= end) return;
    if (first == 0 && end == count_) {
        // One reset replaces a separate tree update for every row.
        heights_.forgetAll();
    } else {
        for (std::size_t index = first; index < end; ++index) heights_.forget(index);
    }
    // The widgets are bound again in place, without unbind, and keep their position in live_.
    for (auto found = live_.lower_bound(first); found != live_.end() && found->first < end; ++found)
        rows_.bind(*found->second.widget, found->first);
    queue_resize();
}

void VirtualList::setSpacing(int spacing) {
    heights_.setSpacing(std::max(0, spacing));
    queue_resize();
}

void VirtualList::setPadding(const Padding& padding) {
    padding_ = padding;
    queue_resize();
}

void VirtualList::setEstimatedRowHeight(int height) {
    heights_.setEstimate(std::max(0, height));
    queue_resize();
}

void VirtualList::setHeightsFollowWidth(bool follow) {
    heightsFollowWidth_ = follow;
    queue_resize();
}

void VirtualList::setContentWidth(int width) {
    contentWidth_ = std::max(0, width);
    queue_resize();
}

void VirtualList::setOverscan(int pixels) {
    overscan_ = std::max(0, pixels);
    // The margin changes which rows have widgets but not the size the list asks for, so a new
    // allocation is enough.
    queue_allocate();
}

void VirtualList::scrollToRow(std::size_t index, Align align) { aimAt(Target{index, align}); }

void VirtualList::startAtRow(std::size_t index, Align align) { aimAt(Target{index, align, true}); }

void VirtualList::aimAt(Target target) {
    // A request beyond the end is ignored and leaves an earlier pending one standing.
    if (target.index >= count_) return;
    target_ = target;
    queue_allocate();
}

std::map<std::size_t, Gtk::Widget*> VirtualList::boundRows() const {
    std::map<std::size_t, Gtk::Widget*> rows;
    for (const auto& [index, live] : live_) rows[index] = live.widget;
    return rows;
}

Gtk::Widget* VirtualList::rowAt(std::size_t index) const {
    const auto found = live_.find(index);
    return found == live_.end() ? nullptr : found->second.widget;
}

int VirtualList::rowTop(std::size_t index) const { return static_cast<int>(contentTopOf(index)); }

int VirtualList::contentHeight() const {
    return static_cast<int>(padding_.top + heights_.total() + padding_.bottom);
}

std::int64_t VirtualList::contentTopOf(std::size_t index) const {
    return padding_.top + heights_.offsetOf(index);
}

int VirtualList::kindOf(std::size_t index) const { return rows_.kindOf ? rows_.kindOf(index) : 0; }

Gtk::Widget& VirtualList::bindRow(std::size_t index) {
    // A row that already has a widget is returned as it is, without another bind.
    if (const auto found = live_.find(index); found != live_.end()) return *found->second.widget;
    const int kind = kindOf(index);
    Gtk::Widget* row = nullptr;
    auto& pooled = pool_[kind];
    if (!pooled.empty()) {
        row = pooled.back();
        pooled.pop_back();
        // Undoes the hiding done by releaseRow.
        row->set_child_visible(true);
    } else {
        row = rows_.make(kind);
        row->set_parent(*this);
    }
    // Entered before bind runs, so rowAt already finds the row from inside the callback.
    live_[index] = Live{row, kind};
    rows_.bind(*row, index);
    return *row;
}

void VirtualList::releaseRow(std::size_t index) {
    const auto found = live_.find(index);
    if (found == live_.end()) return;
    // A copy, because erasing the entry destroys the original and the widget is still needed
    // below.
    const Live live = found->second;
    live_.erase(found);
    if (focusedIndex_ == index) {
        // A row that leaves with the focus must not take it to the index it is reused for.
        focusedIndex_.reset();
        // The focus may be on a widget deep inside the row. focusedIndex_ is already empty here,
        // so the focus change that follows finds nothing to update.
        auto* root = get_root();
        auto* focus = root ? root->get_focus() : nullptr;
        if (focus && (focus == live.widget || focus->is_ancestor(*live.widget)))
            root->unset_focus();
    }
    if (rows_.unbind) rows_.unbind(*live.widget, index);
    // The widget stays a child of the list but is not shown while it waits in the pool.
    live.widget->set_child_visible(false);
    pool_[live.kind].push_back(live.widget);
}

void VirtualList::releaseOutside(std::size_t first, std::size_t last) {
    // The indexes are collected first because releaseRow erases from the map being walked. With no
    // focused row, focusedIndex_ is empty and equals no index, so nothing is exempt.
    std::vector<std::size_t> leaving;
    for (const auto& [index, live] : live_)
        if ((index < first || index > last) && index != focusedIndex_) leaving.push_back(index);
    for (const auto index : leaving) releaseRow(index);
}

void VirtualList::releaseAll() {
    while (!live_.empty()) releaseRow(live_.begin()->first);
}

// Runs after the binding passes rather than inside releaseRow, so that rows let go in one pass can
// be reused in the next before the surplus is destroyed.
void VirtualList::trimPool() {
    for (auto& [kind, rows] : pool_) {
        while (rows.size() > pooledRowsPerKind) {
            rows.back()->unparent();
            rows.pop_back();
        }
    }
}

int VirtualList::rowWidthFor(const Gtk::Widget& row) const {
    int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
    row.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline,
                naturalBaseline);
    // With a row width of 300, a row that needs at least 340 gets 340. Measuring and allocating
    // both go through here, so a row's height is measured for the width it is given.
    return std::max(rowWidth_, minimum);
}

void VirtualList::measureRow(std::size_t index, Gtk::Widget& row) {
    int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
    row.measure(Gtk::Orientation::VERTICAL, rowWidthFor(row), minimum, natural, minimumBaseline,
                naturalBaseline);
    heights_.set(index, std::max(minimum, natural));
}

// Puts the live rows first among the children, in index order, which leaves pooled ones behind
// them. A widget already in its place is not moved.
void VirtualList::orderChildren() {
    Gtk::Widget* previous = nullptr;
    for (const auto& [index, live] : live_) {
        if (live.widget->get_prev_sibling() != previous) {
            if (previous)
                live.widget->insert_after(*this, *previous);
            else
                live.widget->insert_at_start(*this);
        }
        previous = live.widget;
    }
}

// Splits a scroll value into a row and a distance from its top. With a top padding of 10 and rows
// of 24, value 60 gives row 2 (top 58) and 2 within. Inside the top padding the distance is
// negative: value 4 gives row 0 and -6.
VirtualList::Anchor VirtualList::anchorAt(double value) const {
    if (count_ == 0) return {0, value};
    const std::size_t index =
        heights_.indexAt(static_cast<std::int64_t>(std::floor(value)) - padding_.top);
    return {index, value - static_cast<double>(contentTopOf(index))};
}

// The inverse of anchorAt, but with the heights known now. If the two rows above in that example
// prove to be 40 high, the same anchor gives 10 + 80 + 2 = 92, and row 2 stays where it was on
// screen.
double VirtualList::valueOf(const Anchor& anchor) const {
    if (count_ == 0) return 0;
    return static_cast<double>(contentTopOf(std::min(anchor.index, count_ - 1))) + anchor.within;
}

// Needs at least one row. The target is bound and measured here because aligning its bottom
// depends on its real height.
VirtualList::Anchor VirtualList::anchorForTarget(const Target& target, int viewHeight) {
    const std::size_t index = std::min(target.index, count_ - 1);
    auto& row = bindRow(index);
    if (!heights_.measured(index)) measureRow(index, row);
    // The first row is shown with the padding above it and the last with the padding below, so
    // going to either end reaches the very end of the content. For a middle row 40 high in a view
    // of 300, endWithin is -260: the view starts 260 above the row.
    const double startWithin = index == 0 ? -padding_.top : 0;
    const double endWithin = heights_.height(index) + (index + 1 == count_ ? padding_.bottom : 0) -
                             static_cast<double>(viewHeight);
    switch (target.align) {
        case Align::start:
            return {index, startWithin};
        case Align::end:
            return {index, endWithin};
        case Align::nearest:
            break;
    }
    // With the view at 100 and 300 high, a middle row at 380 that is 40 high gives 380 - 260 =
    // 120, so the view moves down by 20. A row that fits already falls through both tests and the
    // current value is kept.
    const double value = vadjustment_->get_value();
    const double top = static_cast<double>(contentTopOf(index));
    if (top + startWithin < value) return {index, startWithin};
    if (top + endWithin > value) return {index, endWithin};
    return anchorAt(value);
}

Gtk::SizeRequestMode VirtualList::get_request_mode_vfunc() const {
    // Neither size depends on the other, which is why measure_vfunc ignores the size it is given.
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void VirtualList::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = -1;
    naturalBaseline = -1;
    if (orientation == Gtk::Orientation::VERTICAL) {
        // A minimum of 0 lets the list be made shorter than its content.
        minimum = 0;
        natural = contentHeight();
        return;
    }
    const int sides = padding_.left + padding_.right;
    minimum = 0;
    natural = contentWidth_;
    // Only rows with widgets can be asked, so the width requested can change with the rows in
    // view.
    for (const auto& [index, live] : live_) {
        int rowMinimum = 0, rowNatural = 0, ignored = -1, alsoIgnored = -1;
        live.widget->measure(Gtk::Orientation::HORIZONTAL, -1, rowMinimum, rowNatural, ignored,
                             alsoIgnored);
        minimum = std::max(minimum, rowMinimum);
        natural = std::max(natural, rowNatural);
    }
    minimum += sides;
    natural = std::max(minimum, natural + sides);
}

void VirtualList::size_allocate_vfunc(int width, int height, int) {
    ensureAdjustments();
    // Where the view stands, in rows, before any height changes.
    const double before = vadjustment_->get_value();
    Anchor anchor = anchorAt(before);
    // Comes after the anchor is taken, since it may forget the heights the anchor is worked out
    // from, and before a target row is measured, since that needs the new width.
    setRowWidth(width);
    const bool quiet = target_ && target_->quiet;
    // A pending target replaces the place the view stood at. It is cleared afterwards, so it
    // steers one layout and later scrolling is free.
    if (target_ && count_ > 0) anchor = anchorForTarget(*target_, height);
    target_.reset();

    const double top = bindRowsAround(anchor, height);
    trimPool();
    orderChildren();
    const double left = configureAdjustments(top, width, height);
    allocateRows(top, left);
    // Compared with the value before the layout, so a start that moved nothing leaves the scroll
    // bar alone.
    if (quiet && vadjustment_->get_value() != before) hideScrollIndicator();
}

void VirtualList::hideScrollIndicator() {
    // GTK's scrolled window fades its overlay scroll bar in on every change of the value;
    // turning overlay scrolling off and on again sets it back to hidden at once.
    auto* window = dynamic_cast<Gtk::ScrolledWindow*>(get_parent());
    if (!window || !window->get_overlay_scrolling()) return;
    window->set_overlay_scrolling(false);
    window->set_overlay_scrolling(true);
}

void VirtualList::setRowWidth(int width) {
    // A list 400 wide with 10 of padding on both sides gives rows 380, unless a content width of
    // 600 is set, which wins.
    rowWidth_ = std::max(std::max(0, width - padding_.left - padding_.right), contentWidth_);
    if (heightsFollowWidth_ && rowWidth_ != measuredWidth_) heights_.forgetAll();
    measuredWidth_ = rowWidth_;
}

double VirtualList::viewTopFor(const Anchor& anchor, int viewHeight) const {
    // Content shorter than the view leaves no room to scroll, and the limit must not fall below 0
    // for the clamp to be valid.
    const double bottom = std::max(0, contentHeight() - viewHeight);
    return std::clamp(valueOf(anchor), 0.0, bottom);
}

double VirtualList::bindRowsAround(const Anchor& anchor, int viewHeight) {
    if (count_ == 0) {
        releaseAll();
        return 0;
    }
    // Rows measured in one pass can move the range in view; the passes end once none did.
    for (int pass = 0; pass < layoutPasses; ++pass) {
        // Turns the value into an offset from the first row, as Heights knows nothing of the
        // padding. It can be negative, for which indexAt answers 0.
        const auto viewTop =
            static_cast<std::int64_t>(std::floor(viewTopFor(anchor, viewHeight))) - padding_.top;
        const std::size_t first = heights_.indexAt(viewTop - overscan_);
        const std::size_t last = heights_.indexAt(viewTop + viewHeight + overscan_);
        // Releasing before binding puts the leaving widgets in the pool, where the entering rows
        // can take them.
        releaseOutside(first, last);
        if (!bindAndMeasure(first, last, pass == 0)) break;
    }
    // Worked out again because the last pass may still have changed heights.
    return viewTopFor(anchor, viewHeight);
}

bool VirtualList::bindAndMeasure(std::size_t first, std::size_t last, bool measureAll) {
    bool heightsChanged = false;
    for (std::size_t index = first; index <= last; ++index) {
        auto& row = bindRow(index);
        // Rows measured before are asked again on the first pass: one whose content changed
        // its size (a part sliding open) gives its new height, the others answer from the
        // toolkit's cache of their size.
        if (heights_.measured(index) && !measureAll) continue;
        // An unmeasured row counts as -1, so its first measurement is a change even when it equals
        // the estimate.
        const int before = heights_.measured(index) ? heights_.height(index) : -1;
        measureRow(index, row);
        if (heights_.height(index) != before) heightsChanged = true;
    }
    return heightsChanged;
}

double VirtualList::configureAdjustments(double top, int width, int height) {
    // Starts at the view's width, so the scrolling range below is never negative.
    int contentWidth = width;
    for (const auto& [index, live] : live_)
        contentWidth =
            std::max(contentWidth, rowWidthFor(*live.widget) + padding_.left + padding_.right);
    configuring_ = true;
    // The upper end is at least the view's height, so a short list fills exactly one page. One
    // step is an estimated row, and a page step leaves a tenth of the view in sight.
    vadjustment_->configure(top, 0, std::max(contentHeight(), height), heights_.estimate(),
                            height * 0.9, height);
    // Keeps the sideways position, pulled back when the content has become narrower.
    const double left =
        std::clamp(hadjustment_->get_value(), 0.0, static_cast<double>(contentWidth - width));
    hadjustment_->configure(left, 0, contentWidth, 16, width * 0.9, width);
    configuring_ = false;
    return left;
}

void VirtualList::allocateRows(double top, double left) {
    const int x = static_cast<int>(std::lround(padding_.left - left));
    for (const auto& [index, live] : live_) {
        // Rows are placed relative to the view: a row at 580 with the view's top at 500 goes to
        // 80. Rows in the margin above get negative positions.
        const int y = static_cast<int>(std::lround(static_cast<double>(contentTopOf(index)) - top));
        live.widget->size_allocate(
            Gtk::Allocation(x, y, rowWidthFor(*live.widget), heights_.height(index)), -1);
    }
}

void VirtualList::set_focus_child_vfunc(Gtk::Widget* child) {
    Gtk::Widget::set_focus_child_vfunc(child);
    std::optional<std::size_t> focused;
    for (const auto& [index, live] : live_)
        if (child && live.widget == child) focused = index;
    // Focus moving between widgets inside one row ends here, so it does not scroll the view.
    if (focused == focusedIndex_) return;
    // Stored before the scroll is queued, so that releaseOutside spares the row in the coming
    // layout. With no focused row this becomes empty and the former row can be released again.
    focusedIndex_ = focused;
    // The row that takes the focus is scrolled into view, and kept while it holds it.
    if (focused) scrollToRow(*focused, Align::nearest);
}

}  // namespace vantry
