#include "app/vantry_app.h"

namespace vantry {

VantryApp::VantryApp() : Gtk::Application("com.vantry.app", Gio::Application::Flags::HANDLES_OPEN) {}

Glib::RefPtr<VantryApp> VantryApp::create() { return Glib::make_refptr_for_instance(new VantryApp()); }

}  // namespace vantry
