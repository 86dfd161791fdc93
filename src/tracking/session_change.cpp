#include "tracking/session_change.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace vantry {

std::string newChangeId() {
    gchar* raw = g_uuid_string_random();
    std::string id(raw);
    g_free(raw);
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return id;
}

std::string_view rawValue(ChangeSource source) {
    switch (source) {
        case ChangeSource::inAppChat:
            return "In-App Chat";
        case ChangeSource::terminal:
            return "Terminal";
        case ChangeSource::external:
            return "External";
        case ChangeSource::unknown:
            return "Unknown";
    }
    return "Unknown";
}

}  // namespace vantry
