/*
 * Turns GLib's lower-case random UUID into an upper-case string.
 */
#include "platform/uuid.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace vantry {

std::string newUuidString() {
    gchar* raw = g_uuid_string_random();
    std::string id(raw);
    g_free(raw);
    // Taking unsigned char keeps toupper's argument in its defined range.
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return id;
}

}  // namespace vantry
