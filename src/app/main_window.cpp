#include "app/main_window.h"

#include "widgets/accessible_name.h"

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

    // The toolkit makes the menu bar once the window belongs to the application; unnamed,
    // it is announced by its class name.
    signal_map().connect([this] {
        for (auto* child = get_first_child(); child; child = child->get_next_sibling())
            if (dynamic_cast<Gtk::PopoverMenuBar*>(child)) AccessibleName::set(*child, "Main menu");
    });
}

}  // namespace vantry
