// The list of our own that gives widgets only to the rows in view: what it makes and
// keeps, where it lays rows out (fixed and varying heights, spacing, padding), scrolling to
// a row, rows added at the end, a row that resizes itself, and the keyboard's focus walking
// down the rows.
#include "widgets/virtual_list.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "frames.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;

namespace {

// A row that takes the keyboard's focus and the height its index asks for.
class Row : public Gtk::Widget {
  public:
    explicit Row(int kind) : Glib::ObjectBase("VirtualListTestRow"), kind_(kind) {
        set_focusable(true);
    }
    void show(std::size_t index, int height) {
        index_ = index;
        height_ = height;
        queue_resize();
    }
    // The row's own size changes, without the list being told (an animation inside it).
    void grow(int height) {
        height_ = height;
        queue_resize();
    }
    std::size_t index() const { return index_; }
    int kind() const { return kind_; }

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override {
        minimum = natural = orientation == Gtk::Orientation::VERTICAL ? height_ : 0;
        minimumBaseline = naturalBaseline = -1;
    }

  private:
    int kind_;
    std::size_t index_ = 0;
    int height_ = 0;
};

class VirtualListTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    // A list of `count` rows whose heights come from heightOf, in a 200 x 300 view.
    void open(std::size_t count, std::function<int(std::size_t)> heightOf,
              std::function<int(std::size_t)> kindOf = nullptr) {
        heightOf_ = std::move(heightOf);
        list = std::make_unique<VirtualList>(
            VirtualList::Rows{.make = [this](int kind) -> Gtk::Widget* {
                                  ++made;
                                  return Gtk::make_managed<Row>(kind);
                              },
                              .bind =
                                  [this](Gtk::Widget& widget, std::size_t index) {
                                      ++binds;
                                      static_cast<Row&>(widget).show(index, heightOf_(index));
                                  },
                              .unbind = nullptr,
                              .kindOf = kindOf});
        list->setCount(count);
        scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller.set_child(*list);
        window.set_default_size(200, 300);
        window.set_child(scroller);
        window.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !list->boundRows().empty(); }));
    }

    void TearDown() override {
        window.unset_child();
        scroller.unset_child();
        list.reset();
        window.hide();
    }

    Row* row(std::size_t index) { return static_cast<Row*>(list->rowAt(index)); }

    // The row's top in the view, once laid out.
    int topOf(std::size_t index) {
        double x = 0, y = 0;
        EXPECT_TRUE(row(index)) << index;
        if (!row(index)) return -1;
        row(index)->translate_coordinates(*list, 0, 0, x, y);
        return static_cast<int>(y);
    }

    // Lays out the list after a change and waits until a frame has laid it out. The frames
    // are asked for by a tick callback: a frame counter alone waits for a second frame that
    // nothing may ask for.
    void settle() {
        list->queue_allocate();
        test::waitForFrames(*list, 2);
    }

    // Opens a list of 1,000 rows, takes it to its last row with `move`, and tells whether the
    // overlay scroll bar shows a few frames later.
    bool barShownOnReachingTheEnd(void (VirtualList::*move)(std::size_t, VirtualList::Align)) {
        open(1000, [](std::size_t) { return 20; });
        settle();
        auto* bar = scroller.get_vscrollbar();
        EXPECT_TRUE(scroller.get_overlay_scrolling());
        EXPECT_EQ(bar->get_opacity(), 0.0);
        ((*list).*move)(999, VirtualList::Align::end);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return row(999) && topOf(999) == 280; }));
        test::waitForFrames(*list, 5);
        EXPECT_EQ(scroller.get_vadjustment()->get_value(), 1000 * 20 - 300);
        return bar->get_opacity() > 0.0;
    }

    int childCount() {
        int children = 0;
        for (auto* child = list->get_first_child(); child; child = child->get_next_sibling())
            ++children;
        return children;
    }

    std::function<int(std::size_t)> heightOf_;
    Gtk::Window window;
    Gtk::ScrolledWindow scroller;
    std::unique_ptr<VirtualList> list;
    int made = 0;
    int binds = 0;
};

TEST_F(VirtualListTest, AHundredThousandRowsCostTheRowsInView) {
    open(100000, [](std::size_t) { return 20; });
    settle();
    const auto adjustment = scroller.get_vadjustment();
    EXPECT_EQ(adjustment->get_upper(), 100000 * 20);
    EXPECT_EQ(adjustment->get_page_size(), 300);
    // 15 rows fill the view; the margin adds a few screens' worth at most.
    const auto bound = list->boundRows();
    EXPECT_EQ(bound.begin()->first, 0u);
    EXPECT_GE(bound.size(), 15u);
    EXPECT_LE(bound.size(), 40u);
    for (std::size_t index = 0; index < 15; ++index) EXPECT_EQ(topOf(index), 20 * int(index));

    // Scrolled to the middle, then the end: the rows there are laid out where the scroll
    // puts them, the ones left behind are reused, and no more rows exist than before.
    for (const double value : {1000000.0 + 7, adjustment->get_upper() - 300}) {
        adjustment->set_value(value);
        const auto first = static_cast<std::size_t>(value) / 20;
        ASSERT_TRUE(test::runMainLoopUntil([&] { return row(first) && row(first + 14); }));
        settle();
        EXPECT_EQ(topOf(first), int(first) * 20 - int(value));
        EXPECT_EQ(row(first)->index(), first);
        EXPECT_LE(list->boundRows().size(), 40u);
        EXPECT_LE(childCount(), 40 + 8);
    }
    EXPECT_TRUE(row(99999));
    EXPECT_EQ(topOf(99999), 280);
    EXPECT_LE(made, 40 + 8);
}

TEST_F(VirtualListTest, RowsOfVaryingHeightsWithSpacingAndPadding) {
    struct Case {
        int spacing;
        VirtualList::Padding padding;
    };
    const Case cases[] = {{0, {}}, {6, {12, 12, 12, 12}}, {3, {0, 0, 30, 5}}};
    const auto heightOf = [](std::size_t index) { return 10 + int(index % 4) * 15; };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "spacing " << c.spacing << ", top " << c.padding.top);
        open(400, heightOf);
        list->setSpacing(c.spacing);
        list->setPadding(c.padding);
        settle();
        int top = c.padding.top;
        for (std::size_t index = 0; row(index) && top < 300; ++index) {
            EXPECT_EQ(topOf(index), top) << index;
            EXPECT_EQ(row(index)->get_height(), heightOf(index));
            double x = 0, y = 0;
            row(index)->translate_coordinates(*list, 0, 0, x, y);
            EXPECT_EQ(int(x), c.padding.left);
            EXPECT_EQ(row(index)->get_width(), 200 - c.padding.left - c.padding.right);
            top += heightOf(index) + c.spacing;
        }

        // The last row, scrolled to, ends at the view's bottom less the padding below it,
        // and the whole height is now known exactly.
        list->scrollToRow(399, VirtualList::Align::end);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return row(399) != nullptr; }));
        settle();
        EXPECT_EQ(topOf(399) + heightOf(399), 300 - c.padding.bottom);
        // A row far above, scrolled to, starts at the view's top.
        list->scrollToRow(150, VirtualList::Align::start);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return row(150) && topOf(150) == 0; }));
        TearDown();
    }
}

TEST_F(VirtualListTest, TheRowAtTheTopKeepsItsPlaceWhenRowsAboveChangeHeight) {
    int tall = 20;
    open(1000, [&](std::size_t index) { return index < 500 ? tall : 20; });
    list->scrollToRow(500, VirtualList::Align::start);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return row(500) && topOf(500) == 0; }));
    const double before = scroller.get_vadjustment()->get_value();
    // Every row above grows: the view follows its top row rather than the pixels.
    tall = 50;
    list->rowsChanged(0, 500);
    settle();
    ASSERT_TRUE(row(500));
    EXPECT_EQ(topOf(500), 0);
    EXPECT_GT(scroller.get_vadjustment()->get_value(), before);
    // Scrolling up from there shows the grown rows at their new height.
    scroller.get_vadjustment()->set_value(scroller.get_vadjustment()->get_value() - 100);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return row(498) && topOf(500) == 100; }));
    EXPECT_EQ(row(498)->get_height(), 50);
    EXPECT_EQ(topOf(499), 50);
}

// A row that changes its own size, untold, moves the rows below it at the next layout;
// the rows above keep their places.
TEST_F(VirtualListTest, ARowThatResizesItselfMovesTheRowsBelow) {
    open(50, [](std::size_t) { return 20; });
    settle();
    ASSERT_TRUE(row(2) && row(3));
    row(2)->grow(60);
    settle();
    EXPECT_EQ(topOf(1), 20);
    EXPECT_EQ(row(2)->get_height(), 60);
    EXPECT_EQ(topOf(3), 100);
    EXPECT_GE(scroller.get_vadjustment()->get_upper(), 49 * 20 + 60);
    row(2)->grow(5);
    settle();
    EXPECT_EQ(topOf(3), 45);
}

TEST_F(VirtualListTest, RowsAddedAtTheEndKeepTheRowsShown) {
    open(5, [](std::size_t) { return 30; });
    settle();
    std::vector<Gtk::Widget*> shown;
    for (std::size_t index = 0; index < 5; ++index) shown.push_back(list->rowAt(index));
    const int bindsBefore = binds;
    list->resize(8);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return row(7) != nullptr; }));
    for (std::size_t index = 0; index < 5; ++index) EXPECT_EQ(list->rowAt(index), shown[index]);
    EXPECT_EQ(binds, bindsBefore + 3);
    EXPECT_EQ(topOf(7), 7 * 30);

    // Rows dropped at the end lose their widgets; a new list binds all it shows again.
    list->resize(2);
    settle();
    EXPECT_EQ(list->boundRows().size(), 2u);
    list->setCount(3);
    settle();
    EXPECT_EQ(list->boundRows().size(), 3u);
    EXPECT_EQ(binds, bindsBefore + 3 + 3);
}

TEST_F(VirtualListTest, RowsAreReusedOnlyForTheirOwnKind) {
    open(
        2000, [](std::size_t) { return 20; },
        [](std::size_t index) { return int(index % 3 == 0); });
    const auto adjustment = scroller.get_vadjustment();
    for (double value = 0; value < 20000; value += 2000) {
        adjustment->set_value(value);
        const auto first = static_cast<std::size_t>(value) / 20;
        ASSERT_TRUE(test::runMainLoopUntil([&] { return row(first) != nullptr; }));
        for (const auto& [index, widget] : list->boundRows()) {
            EXPECT_EQ(static_cast<Row*>(widget)->kind(), int(index % 3 == 0)) << index;
            EXPECT_EQ(static_cast<Row*>(widget)->index(), index);
        }
    }
    EXPECT_LE(made, 2 * (40 + 8));
}

TEST_F(VirtualListTest, TheKeyboardFocusWalksDownPastTheView) {
    open(300, [](std::size_t) { return 25; });
    settle();
    row(0)->grab_focus();
    // Each Tab moves to the next row, which is made before it is needed and scrolled into
    // view once it has the focus.
    for (std::size_t index = 1; index <= 40; ++index) {
        ASSERT_TRUE(window.child_focus(Gtk::DirectionType::TAB_FORWARD)) << index;
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            auto* focused = dynamic_cast<Row*>(window.get_focus());
            if (!focused || focused->index() != index) return false;
            const int top = topOf(index);
            return top >= 0 && top + 25 <= 300;
        })) << index;
    }
    EXPECT_EQ(scroller.get_vadjustment()->get_value(), 41 * 25 - 300);

    // Scrolled away from, the focused row keeps its widget, its index and the focus, while
    // the rows at the top are bound to their own indexes.
    Gtk::Widget* focused = list->rowAt(40);
    scroller.get_vadjustment()->set_value(0);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return row(0) && topOf(0) == 0; }));
    EXPECT_EQ(list->rowAt(40), focused);
    EXPECT_EQ(row(40)->index(), 40u);
    EXPECT_EQ(window.get_focus(), focused);
    for (const auto& [index, widget] : list->boundRows())
        EXPECT_EQ(static_cast<Row*>(widget)->index(), index);
    EXPECT_LE(list->boundRows().size(), 30u);
}

// A scroll makes the overlay scroll bar fade in; a list put at its starting place does not.
// The bar of a view that never moved is hidden, and the fade runs by frames.
TEST_F(VirtualListTest, AListStartedAtItsEndKeepsTheScrollBarHidden) {
    EXPECT_FALSE(barShownOnReachingTheEnd(&VirtualList::startAtRow));
}

TEST_F(VirtualListTest, AScrollToTheEndShowsTheScrollBar) {
    EXPECT_TRUE(barShownOnReachingTheEnd(&VirtualList::scrollToRow));
}

}  // namespace
