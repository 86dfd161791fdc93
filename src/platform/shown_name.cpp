/*
 * Builds a display copy of a name by first repairing its UTF-8, then walking it character by
 * character and replacing those that would break the line or reorder it.
 */
#include "platform/shown_name.h"

#include <glib.h>

#include <cstdio>

namespace vantry {

namespace {

bool isSteering(gunichar c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

void appendCharacter(std::string& out, gunichar c) {
    // g_unichar_to_utf8 may need up to six bytes and writes no terminator, hence the explicit
    // length.
    char bytes[6];
    out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
}

}  // namespace

std::string shownName(std::string_view name) {
    gchar* valid = g_utf8_make_valid(name.data(), static_cast<gssize>(name.size()));
    std::string shown;
    shown.reserve(name.size());
    for (const gchar* at = valid; *at != '\0'; at = g_utf8_next_char(at)) {
        const gunichar c = g_utf8_get_char(at);
        if (c < 0x20) {
            // Escape, 0x1B, becomes U+241B.
            appendCharacter(shown, 0x2400 + c);
        } else if (c == 0x7F) {
            // Delete needs its own case, as its picture does not follow the offset rule.
            appendCharacter(shown, 0x2421);
        } else if (isSteering(c)) {
            char mark[16];
            // The listed characters have at most four hex digits, so a mark is eight characters,
            // as in "<U+0085>".
            std::snprintf(mark, sizeof mark, "<U+%04X>", static_cast<unsigned>(c));
            shown += mark;
        } else {
            shown.append(at, static_cast<std::size_t>(g_utf8_next_char(at) - at));
        }
    }
    g_free(valid);
    return shown;
}

}  // namespace vantry
