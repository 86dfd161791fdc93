#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace vantry::test {

// A D-Bus session bus of this test program's own with nothing on it and nothing it could
// start: no Secret Service, no keyring, as on a desktop without one. Made the program's
// session bus before anything connects to one; the daemon goes with the object.
class PrivateSessionBus {
  public:
    PrivateSessionBus() {
        const auto config = folder_ / "session.conf";
        // No service folders: a name nobody owns stays unowned.
        writeFile(config,
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                  "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:dir=" +
                      folder_.path().string() +
                      "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                      "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        GError* error = nullptr;
        const std::string configArgument = "--config-file=" + config.string();
        daemon_ =
            g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon",
                             configArgument.c_str(), "--nofork", "--print-address=1", nullptr);
        if (!daemon_) {
            ADD_FAILURE() << "dbus-daemon: " << error->message;
            g_error_free(error);
            return;
        }
        GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
        gchar* address = g_data_input_stream_read_line(lines, nullptr, nullptr, &error);
        g_object_unref(lines);
        if (!address) {
            ADD_FAILURE() << "dbus-daemon printed no address"
                          << (error ? std::string(": ") + error->message : "");
            if (error) g_error_free(error);
            return;
        }
        address_ = address;
        g_free(address);
        g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
    }

    ~PrivateSessionBus() {
        if (!daemon_) return;
        g_subprocess_force_exit(daemon_);
        g_subprocess_wait(daemon_, nullptr, nullptr);
        g_object_unref(daemon_);
    }

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }

  private:
    TempDir folder_;
    GSubprocess* daemon_ = nullptr;
    std::string address_;
};

}  // namespace vantry::test
