#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>

#include "test_support.h"

namespace vantry::test {

// Lets the widget's window lay out and paint a few frames, so what is read afterwards comes
// from a layout made after the last change (a fixed wait is too short on a loaded machine).
inline void waitForFrames(Gtk::Widget& widget, int count = 3) {
    auto frames = std::make_shared<int>(0);
    widget.add_tick_callback(
        [frames, count](const Glib::RefPtr<Gdk::FrameClock>&) { return ++*frames < count; });
    EXPECT_TRUE(runMainLoopUntil([&] { return *frames >= count; }));
}

}  // namespace vantry::test
