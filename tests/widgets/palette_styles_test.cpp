// The style sheets: the program starts with the first screens' rules alone, and the canvas
// screen's rules (canvas, chat, git) join them when the first canvas is made, their colours
// still the palette's named colours. Runs in a process of its own, so nothing was installed
// before the test.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <cmath>

#include "test_support.h"
#include "widgets/palette.h"

using namespace vantry;

namespace {

Gdk::RGBA colourOf(Gtk::Widget& widget) { return widget.get_style_context()->get_color(); }

bool sameColour(const Gdk::RGBA& a, const Gdk::RGBA& b) {
    constexpr double step = 1.0 / 255;
    return std::abs(a.get_red() - b.get_red()) < step &&
           std::abs(a.get_green() - b.get_green()) < step &&
           std::abs(a.get_blue() - b.get_blue()) < step &&
           std::abs(a.get_alpha() - b.get_alpha()) < step;
}

}  // namespace

TEST(PaletteStyles, TheFirstScreensStartAloneAndTheCanvasBringsItsRules) {
    gtk_init();
    Gtk::init_gtkmm_internals();
    const auto display = Gdk::Display::get_default();
    Palette::installStartStyles(display);

    Gtk::Window window;
    Gtk::Box box(Gtk::Orientation::VERTICAL);
    Gtk::Label title("start");  // a start screen rule: white
    title.add_css_class("vantry-start-title");
    Gtk::Label status("status");  // a canvas rule: the primary text colour
    status.add_css_class("vantry-status-text");
    Gtk::Label branch("git");  // a git rule: the accent colour
    branch.add_css_class("vantry-git-accent");
    for (Gtk::Widget* label :
         {static_cast<Gtk::Widget*>(&title), static_cast<Gtk::Widget*>(&status),
          static_cast<Gtk::Widget*>(&branch)})
        box.append(*label);
    window.set_child(box);
    window.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return branch.get_mapped(); }));

    const Gdk::RGBA white(1.0, 1.0, 1.0, 1.0);
    EXPECT_TRUE(sameColour(colourOf(title), white));
    EXPECT_FALSE(sameColour(colourOf(status), Palette::textPrimary()))
        << "no canvas rules before the canvas";
    EXPECT_FALSE(sameColour(colourOf(branch), Palette::accent()));

    Palette::installCanvasStyles(display);
    EXPECT_TRUE(sameColour(colourOf(status), Palette::textPrimary()));
    EXPECT_TRUE(sameColour(colourOf(branch), Palette::accent()));
    EXPECT_TRUE(sameColour(colourOf(title), white)) << "the first screens keep their rules";
    window.destroy();
}
