#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/vantry_app.h"
#include "test_support.h"

namespace vantry::test {

// The application of the test program, registered and activated once, as in a run: its
// window is built by activation, once the keyring has answered in the background (waited
// for here). Its main loop is never run (the tests run the default
// context themselves), so quitting, and the port sweep on the way out, never happens.
inline VantryApp& registeredApp() {
    // Kept to the end of the program: GTK is not torn down between tests.
    static VantryApp* app = [] {
        auto* holder = new Glib::RefPtr<VantryApp>(VantryApp::create());
        (*holder)->register_application();
        (*holder)->activate();
        VantryApp* built = holder->get();
        if (!runMainLoopUntil([built] { return built->mainWindow() != nullptr; }))
            ADD_FAILURE() << "the window was never built";
        return built;
    }();
    return *app;
}

}  // namespace vantry::test
