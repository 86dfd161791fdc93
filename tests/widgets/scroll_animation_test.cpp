#include "widgets/scroll_animation.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <chrono>
#include <string>
#include <vector>

#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;

namespace {

class ScrollAnimationTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override {
        test::runMainLoopFor(1ms);
        for (int i = 0; i < 100; ++i) {
            rows.push_back(Gtk::make_managed<Gtk::Label>("Row " + std::to_string(i)));
            rows.back()->set_size_request(-1, 40);
            content.append(*rows.back());
        }
        scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller.set_child(content);
        window.set_default_size(300, 400);
        window.set_child(scroller);
        window.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return rows.back()->get_height() > 0; }));
    }

    void TearDown() override { window.unset_child(); }

    // Waits until the scroll has ended, then gives where the widget stands in the view.
    double scrollAndLocate(Gtk::Widget& widget, ScrollAnimation::Anchor anchor) {
        scroll.scrollTo([&widget]() -> Gtk::Widget* { return &widget; }, anchor, 100ms);
        const auto adjustment = scroller.get_vadjustment();
        double last = -1;
        int still = 0;
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            test::runMainLoopFor(40ms);
            still = adjustment->get_value() == last ? still + 1 : 0;
            last = adjustment->get_value();
            return still >= 4;
        }));
        double x = 0;
        double top = 0;
        EXPECT_TRUE(widget.translate_coordinates(scroller, 0, 0, x, top));
        return top;
    }

    Gtk::Window window;
    Gtk::ScrolledWindow scroller;
    Gtk::Box content{Gtk::Orientation::VERTICAL, 0};
    std::vector<Gtk::Label*> rows;
    ScrollAnimation scroll{scroller};
};

}  // namespace

// The target is where the widget lies in the whole content, wherever the view stands when
// the scroll begins: down to a row's bottom edge, then back up to centre another.
TEST_F(ScrollAnimationTest, ReachesTheWidgetFromWhereverTheViewStands) {
    const double view = scroller.get_height();
    const double bottom = scrollAndLocate(*rows[80], ScrollAnimation::Anchor::bottom);
    EXPECT_NEAR(bottom + rows[80]->get_height(), view, 1.0);

    const double further = scrollAndLocate(*rows[90], ScrollAnimation::Anchor::bottom);
    EXPECT_NEAR(further + rows[90]->get_height(), view, 1.0);

    const double centred = scrollAndLocate(*rows[20], ScrollAnimation::Anchor::center);
    EXPECT_NEAR(centred + rows[20]->get_height() / 2.0, view / 2.0, 1.0);
}
