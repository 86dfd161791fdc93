#include "app/main_window.h"

namespace vantry {

MainWindow::MainWindow(AppState& appState) : contentView_(appState) {
    set_title("Vantry");
    set_default_size(1200, 780);
    // Closing hides the window, which takes it out of the application and ends the run.
    set_hide_on_close(true);
    set_show_menubar(true);

    // The title lives in the window list, not over the content.
    titleBar_.set_title_widget(*Gtk::make_managed<Gtk::Box>());
    set_titlebar(titleBar_);

    set_child(contentView_);
}

}  // namespace vantry
