/*
 * Picks the text the error overlay shows: canvasErrorText chooses between two sources, and
 * errorSummaryLine reduces an error to one line by splitting it, testing the lines in order and
 * trimming the first match. The splitting and trimming helpers return views into the caller's
 * text, so the result is copied into a string before it leaves. errorHasDetails measures the whole
 * error, not the summary.
 */
#include "preview/error_overlay_rules.h"

#include <glib.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/perceived_text.h"

namespace vantry {

namespace {

constexpr std::size_t detailsThreshold = 100;

// Written in lower case because mentionsError compares them with lower-cased text; a capital here
// would never match.
constexpr std::array<std::string_view, 5> keywords = {"error:", "syntaxerror", "typeerror",
                                                      "cannot find", "module not found"};

using GString = std::unique_ptr<gchar, decltype(&g_free)>;

// Line feeds that end a line. The line feed of a CR LF pair belongs to one character with
// the carriage return, so it splits nothing.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // With "a\r\nb\nc" only the second line feed splits, giving "a\r\nb" and "c".
        if (text[i] != '\n' || (i > 0 && text[i - 1] == '\r')) continue;
        if (i > start) lines.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool mentionsError(std::string_view line) {
    // g_utf8_strdown needs valid UTF-8, so broken bytes are replaced first; the size is passed
    // because a view has no terminator.
    GString valid(g_utf8_make_valid(line.data(), static_cast<gssize>(line.size())), &g_free);
    GString lower(g_utf8_strdown(valid.get(), -1), &g_free);
    const std::string_view folded(lower.get());
    for (auto keyword : keywords)
        if (folded.find(keyword) != std::string_view::npos) return true;
    return false;
}

bool isBlank(gunichar c) { return c == '\t' || g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR; }

std::string_view trimBlanks(std::string_view text) {
    // Invalid bytes are never blank; they stop the trim like any other character.
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end) {
        const gunichar c = g_utf8_get_char_validated(begin, end - begin);
        // The two error values must be ruled out before isBlank, which expects a real character.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !isBlank(c)) break;
        begin = g_utf8_next_char(begin);
    }
    while (end > begin) {
        const char* last = g_utf8_find_prev_char(begin, end);
        if (!last) break;
        const gunichar c = g_utf8_get_char_validated(last, end - last);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !isBlank(c)) break;
        end = last;
    }
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

}  // namespace

std::string errorSummaryLine(std::string_view error) {
    const auto lines = nonEmptyLines(error);
    if (lines.empty()) return std::string(error);
    // Line order decides, not keyword order: "Build failed\n  TypeError: x" gives "TypeError: x".
    for (auto line : lines)
        if (mentionsError(line)) return std::string(trimBlanks(line));
    return std::string(lines.front());
}

bool errorHasDetails(std::string_view error) {
    // The byte sizes differ only if a 101st character exists, so exactly 100 characters give
    // false.
    return perceivedPrefix(error, detailsThreshold + 1).size() >
           perceivedPrefix(error, detailsThreshold).size();
}

std::optional<std::string> canvasErrorText(const std::optional<std::string>& serverError,
                                           const std::optional<std::string>& agentError) {
    if (serverError) return serverError;
    return agentError;
}

}  // namespace vantry
