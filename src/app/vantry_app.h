#pragma once

#include <gtkmm.h>

namespace vantry {

class VantryApp : public Gtk::Application {
public:
    static Glib::RefPtr<VantryApp> create();

protected:
    VantryApp();
};

}  // namespace vantry
