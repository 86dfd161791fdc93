#include "project/dev_server_output_classifier.h"

#include <array>

#include "platform/text_split.h"

namespace vantry {

namespace {

// Tested in this order against the lower-cased chunk.
constexpr std::array<std::string_view, 7> kReadinessPhrases = {
    "ready",  "started", "local:", "localhost:", "compiled successfully", "server running",
    "\u279C",  // Vite's "➜  Local:" line
};

// Request noise from the app being served: such chunks are never build errors, and not a
// port conflict either.
constexpr std::array<std::string_view, 12> kIgnoredTerms = {
    "401",       "403",   "404",     "500", "unauthorized", "forbidden",
    "not found", "fetch", "graphql", "api", "load failed",  "network error",
};

// A missing module is a build error the user must see, although it reads "not found":
// that term of the ignore list is meant for HTTP 404 lines, so the phrase is masked
// before the ignore test.
constexpr std::string_view kModuleNotFound = "module not found";

// The first of these (in this order) that the lower-cased chunk contains names the error.
constexpr std::array<std::string_view, 12> kErrorPatterns = {
    "failed to compile", "module not found",
    "syntaxerror",       "typeerror:",
    "referenceerror",    "cannot find module",
    "unexpected token",  "parsing error",
    "build failed",      "enoent",
    "eaddrinuse",        "unhandled runtime error",
};

constexpr std::array<std::string_view, 2> kAddressInUse = {"eaddrinuse", "address already in use"};

// ASCII lower-casing keeps every byte in place, so a line found in the lower-cased copy
// is cut from the original at the same offsets; the patterns are all ASCII.
std::string lowerCased(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

bool containsAny(std::string_view text, const auto& terms) {
    for (std::string_view term : terms) {
        if (text.find(term) != std::string_view::npos) return true;
    }
    return false;
}

std::string withoutModuleNotFound(std::string lowered) {
    for (auto at = lowered.find(kModuleNotFound); at != std::string::npos;
         at = lowered.find(kModuleNotFound, at)) {
        lowered.replace(at, kModuleNotFound.size(), " ");
    }
    return lowered;
}

}  // namespace

bool DevServerOutputClassifier::indicatesReady(std::string_view chunk) {
    return containsAny(lowerCased(chunk), kReadinessPhrases);
}

std::optional<DevServerOutputClassifier::Error> DevServerOutputClassifier::detectError(
    std::string_view chunk, std::int64_t port) {
    const std::string lowered = lowerCased(chunk);
    if (containsAny(withoutModuleNotFound(lowered), kIgnoredTerms)) return std::nullopt;

    std::string_view matched;
    for (std::string_view pattern : kErrorPatterns) {
        if (lowered.find(pattern) != std::string::npos) {
            matched = pattern;
            break;
        }
    }
    if (matched.empty()) return std::nullopt;

    if (containsAny(lowered, kAddressInUse)) return Error{true, portConflictMessage(port)};

    std::size_t lineStart = 0;
    while (lineStart <= chunk.size()) {
        std::size_t lineEnd = chunk.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = chunk.size();
        const std::string_view loweredLine =
            std::string_view(lowered).substr(lineStart, lineEnd - lineStart);
        if (loweredLine.find(matched) != std::string_view::npos) {
            return Error{false, std::string(trimmed(chunk.substr(lineStart, lineEnd - lineStart)))};
        }
        lineStart = lineEnd + 1;
    }
    return std::nullopt;  // not reached: the pattern holds no line feed
}

std::string DevServerOutputClassifier::portConflictMessage(std::int64_t port) {
    return "Port " + std::to_string(port) + " is already in use";
}

}  // namespace vantry
