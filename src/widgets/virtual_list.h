#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vantry {

// A vertical list of our own that gives widgets only to the rows in view and a bounded
// margin around them (GTK 4.8's list view keeps some two hundred rows alive whatever is
// shown), shared by the views that show lists that grow with the project or the session.
//
// Rows may differ in height. Each row is measured when it first comes near the view; the
// rows not measured yet count at the given estimate, or else at the average of the rows
// measured so far. A row with a widget is measured again at each layout (the toolkit answers
// from its cache unless the row's size changed), so a row that grows or shrinks by itself,
// such as a part sliding open, moves the rows below it. The row at the top of the view keeps
// its place while rows above it are measured, so nothing jumps when scrolling up.
//
// It is a Gtk::Scrollable: put it straight into a Gtk::ScrolledWindow (no viewport), which
// scrolls it and draws the scroll bars. Outside one it shows its first rows.
//
// The caller keeps the data; the list asks for rows by index:
//   make(kind)          a new, empty row widget made with Gtk::make_managed (the list
//                       parents it and destroys it)
//   bind(row, index)    shows the index's data in the row; a row is bound again whenever it
//                       is reused for another index, and after rowsChanged
//   unbind(row, index)  optional: the row leaves that index
//   kindOf(index)       optional: which kind of row the index needs (0 when not given);
//                       rows are reused only for indexes of their own kind
// A row that leaves the view is kept for reuse (a few per kind) or destroyed, so the rows
// alive stay about one screenful however long the list is. The rows are children in index
// order, so the keyboard's focus moves through them in order; a row that takes the focus is
// scrolled into view and keeps its widget while it holds the focus, wherever the view goes.
//
// Rows are laid out at the list's width less the padding, or at setContentWidth when that
// is wider (the list then scrolls sideways), and never below a row's own minimum width.
//
// It may be destroyed at any time, also while it is still its scrolled window's child: it
// leaves the scrolled window first and disconnects everything it connected, so nothing the
// toolkit does with its object afterwards reaches it. Main thread only.
class VirtualList : public Gtk::Scrollable, public Gtk::Widget {
  public:
    struct Rows {
        std::function<Gtk::Widget*(int kind)> make;
        std::function<void(Gtk::Widget& row, std::size_t index)> bind;
        std::function<void(Gtk::Widget& row, std::size_t index)> unbind = nullptr;
        std::function<int(std::size_t index)> kindOf = nullptr;
    };
    // Space around all rows, inside the scrolled content (it scrolls with the rows).
    struct Padding {
        int top = 0;
        int right = 0;
        int bottom = 0;
        int left = 0;
    };
    // Where scrollToRow puts the row: at the top of the view, at its bottom, or the least
    // move that shows it whole (none when it is in view already).
    enum class Align { start, end, nearest };

    explicit VirtualList(Rows rows);
    ~VirtualList() override;
    VirtualList(const VirtualList&) = delete;
    VirtualList& operator=(const VirtualList&) = delete;

    // A list of count rows, all new: rows shown are bound again and all heights are
    // measured afresh. The scroll position stays (within the new length).
    void setCount(std::size_t count);
    // count rows whose first min(count, old count) are the rows shown before (rows added or
    // dropped at the end): their widgets and heights stay.
    void resize(std::size_t count);
    // The data of rows [first, first + count) changed: those with a widget are bound again,
    // and all of them are measured again.
    void rowsChanged(std::size_t first, std::size_t count = 1);
    std::size_t count() const { return count_; }

    void setSpacing(int spacing);
    void setPadding(const Padding& padding);
    // The height counted for rows not measured yet; 0 (the default) uses the average of the
    // rows measured.
    void setEstimatedRowHeight(int height);
    // Whether a row's height depends on its width (wrapped text; the default). When it does
    // not, a change of width keeps the heights measured.
    void setHeightsFollowWidth(bool follow);
    // The width the rows are laid out at when the view is narrower; 0 (the default): the
    // view's width.
    void setContentWidth(int width);
    // How far beyond the view, above and below, rows are given widgets (pixels).
    void setOverscan(int pixels);
    int overscan() const { return overscan_; }

    // Scrolls so that the row is shown, at the next layout (when its height is known).
    void scrollToRow(std::size_t index, Align align = Align::nearest);
    // Shows the list from that row, as it is first shown: a place to start from, not a
    // scroll, so the scroll bar is not flashed for it.
    void startAtRow(std::size_t index, Align align);

    // The rows that have a widget now, by index.
    std::map<std::size_t, Gtk::Widget*> boundRows() const;
    // The row's widget; null while it has none.
    Gtk::Widget* rowAt(std::size_t index) const;
    // The top of the row in the scrolled content, as last laid out or estimated.
    int rowTop(std::size_t index) const;
    // The height of all rows with spacing and padding, as last laid out or estimated.
    int contentHeight() const;

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void set_focus_child_vfunc(Gtk::Widget* child) override;

  private:
    // The heights of all rows, measured or estimated, with sums in O(log n).
    class Heights {
      public:
        void reset(std::size_t count);
        void resize(std::size_t count);
        void forget(std::size_t index);
        void forgetAll();
        bool measured(std::size_t index) const { return heights_[index] >= 0; }
        void set(std::size_t index, int height);
        int height(std::size_t index) const;
        // The top of the row: the heights before it and one spacing after each.
        std::int64_t offsetOf(std::size_t index) const;
        // The row at the offset (the last one when the offset is beyond the end).
        std::size_t indexAt(std::int64_t offset) const;
        std::int64_t total() const;
        void setSpacing(int spacing) { spacing_ = spacing; }
        void setEstimate(int estimate) { fixedEstimate_ = estimate; }
        int estimate() const;

      private:
        void add(std::size_t index, std::int64_t height, int measuredCount);
        std::vector<int> heights_;  // -1: not measured
        // Fenwick trees of the measured heights and of how many rows are measured.
        std::vector<std::int64_t> heightSums_;
        std::vector<std::int32_t> measuredCounts_;
        std::int64_t measuredTotal_ = 0;
        std::size_t measuredRows_ = 0;
        int spacing_ = 0;
        int fixedEstimate_ = 0;
    };

    struct Live {
        Gtk::Widget* widget;
        int kind;
    };
    // The view's top as a place in the rows: so far below the top of a row.
    struct Anchor {
        std::size_t index = 0;
        double within = 0;
    };
    struct Target {
        std::size_t index;
        Align align;
        bool quiet = false;  // the start of the list shown, not a scroll
    };

    void adoptAdjustments();
    void leaveScrolledWindow();
    void ensureAdjustments();
    // The row the next layout shows: a scroll's, or the start of the list's (quiet).
    void aimAt(Target target);
    void hideScrollIndicator();
    int kindOf(std::size_t index) const;
    // The row's widget, binding one (reused or new) when it has none.
    Gtk::Widget& bindRow(std::size_t index);
    void releaseRow(std::size_t index);
    // Releases the rows outside [first, last] but the one with the focus.
    void releaseOutside(std::size_t first, std::size_t last);
    void releaseAll();
    void trimPool();
    void measureRow(std::size_t index, Gtk::Widget& row);
    int rowWidthFor(const Gtk::Widget& row) const;
    void orderChildren();
    std::int64_t contentTopOf(std::size_t index) const;
    Anchor anchorAt(double value) const;
    double valueOf(const Anchor& anchor) const;
    Anchor anchorForTarget(const Target& target, int viewHeight);

    // The steps of a layout, in order.
    // The rows' width for the list's width; heights that follow the width are forgotten
    // when it changed.
    void setRowWidth(int width);
    // The view's top for the anchor, within the content.
    double viewTopFor(const Anchor& anchor, int viewHeight) const;
    // Gives widgets to the rows in and near the view and releases the others, measuring
    // until the range stands still; the view's top.
    double bindRowsAround(const Anchor& anchor, int viewHeight);
    // Binds the rows [first, last] and measures those not measured yet (all of them when
    // measureAll); whether a height changed.
    bool bindAndMeasure(std::size_t first, std::size_t last, bool measureAll);
    // Both adjustments for the view's top and size; the view's left.
    double configureAdjustments(double top, int width, int height);
    void allocateRows(double top, double left);

    Rows rows_;
    std::size_t count_ = 0;
    Heights heights_;
    std::map<std::size_t, Live> live_;
    std::map<int, std::vector<Gtk::Widget*>> pool_;
    Padding padding_;
    int contentWidth_ = 0;
    int overscan_ = 120;
    bool heightsFollowWidth_ = true;
    int measuredWidth_ = -1;
    int rowWidth_ = 0;
    std::optional<Target> target_;
    std::optional<std::size_t> focusedIndex_;
    bool configuring_ = false;

    Glib::RefPtr<Gtk::Adjustment> vadjustment_;
    Glib::RefPtr<Gtk::Adjustment> hadjustment_;
    // The scrolled window giving adjustments, and their values moving.
    sigc::connection vadjustmentGiven_;
    sigc::connection hadjustmentGiven_;
    sigc::connection vadjustmentChanged_;
    sigc::connection hadjustmentChanged_;
};

}  // namespace vantry
