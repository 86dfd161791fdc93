#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>

#include "screenshot.h"
#include "test_support.h"

namespace vantry::test {

// A click on the button, as the pointer makes it: its "clicked" signal, at once.
inline void press(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// Saves the widget, once it is on screen and a frame has laid out and painted its last
// change, as `name`.png among the test artefacts.
inline void shoot(Gtk::Widget& widget, const std::string& name) {
    ASSERT_TRUE(runMainLoopUntil([&] { return widget.get_mapped() && widget.get_width() > 0; },
                                 std::chrono::seconds(30)));
    bool painted = false;
    auto clock = widget.get_frame_clock();
    ASSERT_TRUE(clock);
    const gulong handler = g_signal_connect(
        clock->gobj(), "after-paint",
        G_CALLBACK(+[](GdkFrameClock*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
        &painted);
    widget.queue_resize();
    const bool done = runMainLoopUntil([&] { return painted; }, std::chrono::seconds(30));
    g_signal_handler_disconnect(clock->gobj(), handler);
    ASSERT_TRUE(done);
    saveScreenshot(widget, artifactsFolder() / (name + ".png"));
}

}  // namespace vantry::test
