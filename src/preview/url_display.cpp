#include "preview/url_display.h"

#include <glib.h>

namespace vantry {

std::string displayURL(std::string_view address) {
    const std::string text(address);
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return text;

    std::string result = text;
    const char* host = g_uri_get_host(uri);
    const std::string_view hostName = host ? host : "";
    if (hostName == "localhost" || hostName == "127.0.0.1") {
        result = "localhost";
        if (const int port = g_uri_get_port(uri); port >= 0) result += ":" + std::to_string(port);
        const char* path = g_uri_get_path(uri);
        result += (path && *path) ? path : "/";
    }
    // The host and path pointers belong to uri, so it is released only after their last use.
    g_uri_unref(uri);
    return result;
}

}  // namespace vantry
