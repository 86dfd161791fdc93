// The anchor of the start-up benchmark: the smallest gtkmm application that opens one window,
// built with the same compiler, flags and libraries as Vantry's views.
#include <gtkmm.h>

int main(int argc, char** argv) {
    auto app = Gtk::Application::create("com.vantry.bench.minimal-window");
    return app->make_window_and_run<Gtk::Window>(argc, argv);
}
