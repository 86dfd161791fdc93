/*
 * Turns typed text into an address in two stages: first it completes the text with a scheme or
 * with the current page's host and port, then it checks the finished address. Both the typed
 * result and the current address go through parsesAsUrl, so a current address that fails the check
 * lends no host.
 */
#include "preview/resolve_typed_address.h"

#include <glib.h>

#include <memory>

namespace vantry {

namespace {

bool hasOnlyUrlCharacters(std::string_view text) {
    for (const char c : text) {
        // Unsigned, so that the bytes of non-ASCII characters, negative in a signed char, are not
        // taken for control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
        if (std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) return false;
    }
    return true;
}

bool parsesAsUrl(std::string_view text) {
    // This also rejects a NUL byte, which would otherwise cut the C string short below.
    if (!hasOnlyUrlCharacters(text)) return false;
    const std::string owned(text);
    return g_uri_split(owned.c_str(), G_URI_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr);
}

// "host:port" of an address that has both, the host bracketed when it is an IPv6 literal.
std::optional<std::string> hostAndPort(std::string_view url) {
    if (!parsesAsUrl(url)) return std::nullopt;
    const std::string owned(url);
    char* rawHost = nullptr;
    gint port = -1;
    if (!g_uri_split(owned.c_str(), G_URI_FLAGS_ENCODED, nullptr, nullptr, &rawHost, &port, nullptr,
                     nullptr, nullptr, nullptr)) {
        return std::nullopt;
    }
    const std::unique_ptr<char, decltype(&g_free)> host(rawHost, &g_free);
    if (!host || *host == '\0' || port < 0) return std::nullopt;
    const std::string name = host.get();
    // GLib returns an IPv6 host without brackets, so "::1" with port 3000 becomes "[::1]:3000".
    const bool ipv6 = name.find(':') != std::string::npos;
    return (ipv6 ? "[" + name + "]" : name) + ":" + std::to_string(port);
}

}  // namespace

std::optional<std::string> resolveTypedAddress(std::string_view typed,
                                               std::string_view currentURL) {
    std::string address(typed);
    if (address.starts_with('/')) {
        // The scheme is always http, whatever the current page uses.
        if (const auto authority = hostAndPort(currentURL))
            address = "http://" + *authority + address;
    } else if (!address.starts_with("http://") && !address.starts_with("https://")) {
        address = "http://" + address;
    }
    if (!parsesAsUrl(address)) return std::nullopt;
    return address;
}

}  // namespace vantry
