#include "platform/credential_redaction.h"

#include <cctype>

namespace vantry {

namespace {

bool isSchemeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '.' || c == '-';
}

// Where a URL's authority ends: its path, a blank or a quote around it.
bool endsAuthority(char c) {
    return c == '/' || c == '\'' || c == '"' || std::isspace(static_cast<unsigned char>(c));
}

}  // namespace

std::string redactUrlCredentials(std::string_view text) {
    std::string redacted;
    redacted.reserve(text.size());
    size_t copied = 0;
    for (size_t marker = text.find("://"); marker != std::string_view::npos;
         marker = text.find("://", marker + 3)) {
        // A scheme must stand right before the "://".
        if (marker == 0 || !isSchemeCharacter(text[marker - 1])) continue;
        const size_t authority = marker + 3;
        size_t end = authority;
        while (end < text.size() && !endsAuthority(text[end])) ++end;
        // The user information runs up to the last '@' of the authority: it may hold ':'
        // and even a stray '@'.
        const size_t at = text.substr(authority, end - authority).rfind('@');
        if (at == std::string_view::npos) continue;
        redacted.append(text.substr(copied, authority - copied));
        redacted.append("***");
        copied = authority + at;
    }
    redacted.append(text.substr(copied));
    return redacted;
}

}  // namespace vantry
