/*
 * Looks up files in the GResource bundle linked into the program and copies them out as strings.
 */
#include "platform/embedded_resources.h"

#include <gio/gio.h>

extern "C" GResource* vantry_resources_get_resource(void);

namespace vantry {

std::optional<std::string> embeddedResource(std::string_view name) {
    const std::string path = "/com/vantry/app/" + std::string(name);
    GBytes* bytes = g_resource_lookup_data(vantry_resources_get_resource(), path.c_str(),
                                           G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Built from pointer and length, so zero bytes survive; the data pointer may be null for an
    // empty file.
    std::string text(data ? data : "", data ? size : 0);
    g_bytes_unref(bytes);
    return text;
}

void registerEmbeddedResources() {
    // The static's initializer runs once, even with concurrent callers.
    static const bool registered = [] {
        g_resources_register(vantry_resources_get_resource());
        return true;
    }();
    (void)registered;
}

}  // namespace vantry
