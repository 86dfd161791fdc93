#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantry::test {

// Talks to the Secret Service over D-Bus directly, without libsecret, so the checks do
// not share the code under test and never trigger an unlock prompt.
class SecretServiceBus {
  public:
    // The password run-isolated.sh unlocks the test keyring with.
    static constexpr const char* keyringPassword = "vantry-test";

    SecretServiceBus() {
        GError* error = nullptr;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus_) {
            ADD_FAILURE() << "no session bus: " << error->message;
            g_error_free(error);
        }
    }
    ~SecretServiceBus() {
        if (bus_) g_object_unref(bus_);
    }

    // Object paths of every item, locked or not, with this service and account.
    std::vector<std::string> itemPaths(const std::string& service, const std::string& account) {
        GVariantBuilder attributes;
        g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&attributes, "{ss}", "service", service.c_str());
        g_variant_builder_add(&attributes, "{ss}", "account", account.c_str());
        GVariant* reply = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                               "SearchItems", g_variant_new("(a{ss})", &attributes));
        std::vector<std::string> paths;
        if (!reply) return paths;
        GVariantIter* unlocked = nullptr;
        GVariantIter* locked = nullptr;
        g_variant_get(reply, "(aoao)", &unlocked, &locked);
        for (GVariantIter* list : {unlocked, locked}) {
            const gchar* path = nullptr;
            while (g_variant_iter_next(list, "&o", &path)) paths.emplace_back(path);
            g_variant_iter_free(list);
        }
        g_variant_unref(reply);
        return paths;
    }

    std::string defaultCollection() {
        GVariant* reply = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                               "ReadAlias", g_variant_new("(s)", "default"));
        if (!reply) return "";
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        std::string result = path;
        g_variant_unref(reply);
        return result;
    }

    // Locking needs no prompt. Unlocking normally does; the keyring's master-password call
    // does it without one.
    bool lock(const std::string& collection) {
        const gchar* paths[] = {collection.c_str()};
        GVariant* reply = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
                               g_variant_new("(@ao)", g_variant_new_objv(paths, 1)));
        if (reply) g_variant_unref(reply);
        return reply != nullptr;
    }

    bool unlockWithPassword(const std::string& collection, const std::string& password) {
        GVariant* opened =
            call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                 g_variant_new("(sv)", "plain", g_variant_new_string("")));
        if (!opened) return false;
        GVariant* output = nullptr;
        const gchar* session = nullptr;
        g_variant_get(opened, "(v&o)", &output, &session);
        GVariant* secret = g_variant_new(
            "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1),
            "text/plain");
        GVariant* reply = call(
            "/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
            "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", collection.c_str(), secret));
        g_variant_unref(output);
        g_variant_unref(opened);
        if (reply) g_variant_unref(reply);
        return reply != nullptr;
    }

    // The keyring asks for an unlock through a prompter that the bus starts on demand; with
    // no display it fails at once instead of waiting for a person (under xvfb-run it would
    // otherwise sit on an invisible window).
    void keepPromptsHeadless() {
        GVariantBuilder environment;
        g_variant_builder_init(&environment, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&environment, "{ss}", "DISPLAY", "");
        g_variant_builder_add(&environment, "{ss}", "WAYLAND_DISPLAY", "");
        GVariant* reply =
            callOn("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "UpdateActivationEnvironment", g_variant_new("(a{ss})", &environment));
        if (reply) g_variant_unref(reply);
    }

  private:
    GVariant* call(const char* path, const char* interface, const char* method,
                   GVariant* parameters) {
        return callOn("org.freedesktop.secrets", path, interface, method, parameters);
    }

    GVariant* callOn(const char* destination, const char* path, const char* interface,
                     const char* method, GVariant* parameters) {
        if (!bus_) {
            g_variant_unref(g_variant_ref_sink(parameters));
            return nullptr;
        }
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_sync(bus_, destination, path, interface, method, parameters,
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        if (!reply) {
            ADD_FAILURE() << method << " failed: " << error->message;
            g_error_free(error);
        }
        return reply;
    }

    GDBusConnection* bus_ = nullptr;
};

}  // namespace vantry::test
