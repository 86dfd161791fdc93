// A scrolled window shown in a new window: its scroll bars wear the overlay look from the
// first frame instead of the theme animating them to it, and keep the classic look where
// overlay scrolling is off.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "frames.h"
#include "test_support.h"
#include "toolkit_test.h"
#include "widgets/widget_style.h"

using namespace vantry;

namespace {

using OverlayScrollBarsTest = test::ToolkitTest;

TEST_F(OverlayScrollBarsTest, TheBarsHaveTheirLookFromTheFirstFrame) {
    for (const bool overlay : {true, false}) {
        SCOPED_TRACE(overlay ? "overlay scrolling" : "classic scroll bars");
        Gtk::Window window;
        window.set_default_size(200, 300);
        Gtk::ScrolledWindow scroller;
        scroller.set_overlay_scrolling(overlay);
        Gtk::Box content;
        content.set_size_request(-1, 3000);
        scroller.set_child(content);
        startWithOverlayScrollBars(scroller);
        window.set_child(scroller);
        window.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return content.get_height() == 3000; }));
        test::waitForFrames(scroller, 2);
        auto* bar = scroller.get_vscrollbar();
        const int firstWidth = bar->get_width();
        EXPECT_EQ(bar->has_css_class("overlay-indicator"), overlay);
        // The theme's animation of a bar's look takes 300 ms; 40 frames are at least 660 ms.
        test::waitForFrames(scroller, 40);
        EXPECT_EQ(bar->get_width(), firstWidth);
        // Classic bars take their room from the content; overlay ones lie over it.
        EXPECT_EQ(content.get_width() < 200, !overlay);
        window.unset_child();
        window.hide();
    }
}

}  // namespace
