/*
 * Gathers the GitHub addresses and OAuth client data from environment variables, with the built-in
 * values as fallback, and derives from the web address the host name that git uses.
 */
#include "git/github_settings.h"

#include <glib.h>

#include "build_settings.h"
#include "platform/text_split.h"

namespace vantry {

namespace {

std::string setting(const char* variable, const char* built) {
    // An empty variable counts as unset. One holding only spaces is still chosen and then trimmed
    // to "", without falling back to the built-in value.
    const char* value = g_getenv(variable);
    return std::string(trimmed((value && *value) ? value : built));
}

// Base addresses are joined with paths that start with '/'.
std::string withoutTrailingSlashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

GitHubSettings GitHubSettings::configured() {
    GitHubSettings settings;
    settings.webUrl = withoutTrailingSlashes(setting("VANTRY_GITHUB_WEB_URL", build::gitHubWebUrl));
    settings.apiUrl = withoutTrailingSlashes(setting("VANTRY_GITHUB_API_URL", build::gitHubApiUrl));
    settings.clientId = setting("VANTRY_GITHUB_CLIENT_ID", build::gitHubClientId);
    settings.clientSecret = setting("VANTRY_GITHUB_CLIENT_SECRET", build::gitHubClientSecret);
    return settings;
}

// Empty when the address cannot be parsed, is neither http nor https, or has no host.
std::string GitHubSettings::gitHost() const {
    GUri* uri = g_uri_parse(webUrl.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return {};
    std::string host;
    const char* scheme = g_uri_get_scheme(uri);
    const char* name = g_uri_get_host(uri);
    const bool http = scheme && g_ascii_strcasecmp(scheme, "http") == 0;
    const bool https = scheme && g_ascii_strcasecmp(scheme, "https") == 0;
    if ((http || https) && name && *name) {
        gchar* lower = g_ascii_strdown(name, -1);
        host = lower;
        g_free(lower);
        const int port = g_uri_get_port(uri);
        if (port != -1 && port != (https ? 443 : 80)) host += ":" + std::to_string(port);
    }
    g_uri_unref(uri);
    return host;
}

}  // namespace vantry
