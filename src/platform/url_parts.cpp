/*
 * Cuts a URL at fixed marks without validating it, so any text gives some result. The query and
 * fragment go first, which keeps a "://" or '@' inside them from being taken for structure.
 */
#include "platform/url_parts.h"

namespace vantry {

UrlParts UrlParts::split(std::string_view url) {
    UrlParts parts;
    // Everything from the first '?' or '#' on is query or fragment.
    const std::string_view text = url.substr(0, url.find_first_of("?#"));

    const size_t separator = text.find("://");
    if (separator == std::string_view::npos) {
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            parts.path = text;
        } else {
            // Without "://" the first colon ends the scheme: "mailto:a" gives "mailto" and "a".
            parts.scheme = text.substr(0, colon);
            parts.path = text.substr(colon + 1);
        }
        return parts;
    }

    parts.hasAuthority = true;
    parts.scheme = text.substr(0, separator);
    const std::string_view rest = text.substr(separator + 3);
    const size_t pathStart = rest.find('/');
    std::string_view authority = rest.substr(0, pathStart);
    if (pathStart != std::string_view::npos) parts.path = rest.substr(pathStart);

    // The last '@' is used, so "u:p@q@host:80" still yields "host" and no piece of the user info.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority = authority.substr(at + 1);
    }
    if (authority.starts_with('[')) {
        // An IPv6 literal: its colons are not the port separator.
        const size_t close = authority.find(']');
        // The brackets stay in host: "[::1]:8080" gives "[::1]". Without a closing bracket the
        // whole authority is kept.
        parts.host = authority.substr(0, close == std::string_view::npos ? close : close + 1);
    } else {
        parts.host = authority.substr(0, authority.find(':'));
    }
    return parts;
}

std::string UrlParts::redacted() const {
    if (hasAuthority) return scheme + "://" + host + path;
    if (!scheme.empty()) return scheme + ":" + path;
    return path;
}

}  // namespace vantry
