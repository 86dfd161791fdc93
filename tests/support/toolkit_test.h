#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <string>
#include <vector>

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

// The toolkit's complaints (a call on an object that is gone or of the wrong kind) while it
// lives; it says them as criticals of its own domain.
class ToolkitCriticals {
  public:
    ToolkitCriticals()
        : handler_(g_log_set_handler("Gtk", G_LOG_LEVEL_CRITICAL, &ToolkitCriticals::heard, this)) {
    }
    ~ToolkitCriticals() { g_log_remove_handler("Gtk", handler_); }
    ToolkitCriticals(const ToolkitCriticals&) = delete;
    ToolkitCriticals& operator=(const ToolkitCriticals&) = delete;

    const std::vector<std::string>& heard() const { return heard_; }

  private:
    static void heard(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
        static_cast<ToolkitCriticals*>(self)->heard_.emplace_back(message ? message : "");
    }

    guint handler_;
    std::vector<std::string> heard_;
};

}  // namespace vantry::test
