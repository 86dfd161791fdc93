#pragma once

// What the window benchmarks share: GTK started with the app's styles, the main thread's
// own CPU time (the time the window's thread spends working, whatever else the machine
// does), and waiting for a frame to be painted.

#include <glib.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <utility>

#include "platform/main_queue.h"
#include "widgets/palette.h"

namespace bench {

inline void startGtk() {
    gtk_init();
    Gtk::init_gtkmm_internals();
    vantry::MainQueue::adoptCurrentThreadAsMain();
    vantry::Palette::installCanvasStyles(Gdk::Display::get_default());
}

// Seconds of CPU the calling thread has used.
inline double threadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline void runUntil(const std::function<bool()>& condition) {
    while (!condition()) g_main_context_iteration(nullptr, TRUE);
}

// Runs the main loop for a while: animations and delayed steps run meanwhile.
inline void runFor(std::chrono::milliseconds duration) {
    bool done = false;
    Glib::signal_timeout().connect_once([&] { done = true; },
                                        static_cast<unsigned>(duration.count()));
    runUntil([&] { return done; });
}

// Calls back after each frame the window paints, while it lives.
class PaintWatch {
  public:
    PaintWatch(Gtk::Window& window, std::function<void()> onPaint)
        : clock_(window.get_frame_clock()), onPaint_(std::move(onPaint)) {
        if (clock_) {
            handler_ = g_signal_connect_swapped(clock_->gobj(), "after-paint",
                                                G_CALLBACK(&PaintWatch::painted), this);
        }
    }
    ~PaintWatch() {
        if (handler_ != 0) g_signal_handler_disconnect(clock_->gobj(), handler_);
    }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

  private:
    static void painted(PaintWatch* self) { self->onPaint_(); }

    Glib::RefPtr<Gdk::FrameClock> clock_;
    std::function<void()> onPaint_;
    gulong handler_ = 0;
};

// Lets everything already queued run, then waits until the window has painted a frame that
// came after it: the work's layout and drawing are done.
inline void waitForPaint(Gtk::Window& window) {
    bool queued = false;
    vantry::MainQueue::post([&] { queued = true; });
    runUntil([&] { return queued; });
    bool painted = false;
    PaintWatch watch(window, [&] { painted = true; });
    window.queue_draw();
    runUntil([&] { return painted; });
}

// Shows the window and waits until it is mapped and painted once.
inline void presentAndPaint(Gtk::Window& window) {
    window.present();
    runUntil([&] { return window.get_mapped() && window.get_frame_clock(); });
    waitForPaint(window);
}

}  // namespace bench
