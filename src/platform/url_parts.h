#pragma once

#include <string>
#include <string_view>

namespace vantry {

// The parts of a URL that routing and logging look at, read from the text exactly as
// written: nothing is lower-cased, decoded or normalised. The query and fragment are never
// part of the result.
struct UrlParts {
    std::string scheme;         // the text before "://" (or before ':' without an authority)
    std::string host;           // the authority without user info and port
    std::string path;           // from the first '/' after the authority up to '?' or '#'
    bool hasAuthority = false;  // the URL has the "scheme://" form

    static UrlParts split(std::string_view url);

    // Scheme, host and path only: what may be written to the log. User info, port, query
    // and fragment (where one-time codes and credentials travel) are left out.
    std::string redacted() const;
};

}  // namespace vantry
