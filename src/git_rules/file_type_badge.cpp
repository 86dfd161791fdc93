/*
 * Derives a badge's label and fill from a path's extension. Both functions look it up in knownType
 * first, so label and colour agree, and fall back separately when it has no entry.
 */
#include "git_rules/file_type_badge.h"

#include <glib.h>

#include <memory>
#include <optional>

#include "git_rules/path_text.h"
#include "platform/perceived_text.h"

namespace vantry {

namespace {

// The label is a view of a string literal, so it stays valid after the KnownType is gone.
struct KnownType {
    std::string_view label;
    SrgbColor color;
};

// Compares exactly, so the extension must already be lower-cased; "TS" would find nothing.
std::optional<KnownType> knownType(const std::string& extension) {
    if (extension == "ts" || extension == "tsx") return KnownType{"TS", {0.2, 0.5, 0.9}};
    if (extension == "js" || extension == "jsx") return KnownType{"JS", {0.9, 0.75, 0.2}};
    if (extension == "css" || extension == "scss" || extension == "sass")
        return KnownType{"CSS", {0.6, 0.4, 0.8}};
    if (extension == "json") return KnownType{"JSON", {0.85, 0.55, 0.15}};
    if (extension == "html") return KnownType{"HTML", {0.9, 0.4, 0.3}};
    // Markdown has a label of its own but the grey of every other type.
    if (extension == "md") return KnownType{"MD", textSecondaryColor};
    return std::nullopt;
}

}  // namespace

std::string fileTypeLabel(std::string_view path) {
    const std::string extension = lowerCasedExtension(path);
    if (const auto known = knownType(extension)) return std::string(known->label);
    const std::string start = perceivedPrefix(extension, 3);
    // g_utf8_strup returns a new buffer that g_free must release; the return copies it first.
    // Upper-casing follows the cut, so a label can exceed three characters, as "ß" becomes "SS".
    const std::unique_ptr<gchar, decltype(&g_free)> upper(
        g_utf8_strup(start.data(), static_cast<gssize>(start.size())), g_free);
    return upper.get();
}

SrgbColor fileTypeColor(std::string_view path) {
    if (const auto known = knownType(lowerCasedExtension(path))) return known->color;
    return textSecondaryColor;
}

}  // namespace vantry
