#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "platform/main_queue.h"
#include "widgets/palette.h"

namespace vantry::test {

// The toolkit, started once per test program on the thread that runs the tests, which is
// also the main queue's.
inline void startToolkit() {
    gtk_init();
    Gtk::init_gtkmm_internals();
    MainQueue::adoptCurrentThreadAsMain();
}

// The same, with the app's own styles on every window, as the canvas has them.
inline void startStyledToolkit() {
    startToolkit();
    Palette::installCanvasStyles(Gdk::Display::get_default());
}

// A suite whose tests make windows.
class ToolkitTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { startToolkit(); }
};

// A suite whose windows wear the app's styles.
class StyledToolkitTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { startStyledToolkit(); }
};

}  // namespace vantry::test
