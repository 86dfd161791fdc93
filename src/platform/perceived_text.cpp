/*
 * Splits UTF-8 text into characters with one forward walk that decides for each code point whether
 * it joins the one before. The three public functions differ in what their callback does at a
 * start: stop after a number, count, or collect offsets. The walk needs valid UTF-8, so
 * perceivedPrefix, which accepts any bytes, repairs its text first.
 */
#include "platform/perceived_text.h"

#include <glib.h>

#include <memory>

namespace vantry {

namespace {

// The grapheme-cluster rules that matter for prompts, file names and log text: CR LF,
// Hangul syllable sequences, combining and spacing marks, variation selectors, emoji
// modifiers and tags, zero-width-joiner emoji sequences, and regional-indicator pairs (flags).
bool isControl(gunichar c) {
    if (c == 0x200C || c == 0x200D) return false;
    switch (g_unichar_type(c)) {
        case G_UNICODE_CONTROL:
        case G_UNICODE_LINE_SEPARATOR:
        case G_UNICODE_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return false;
    }
}

// Skin tones (U+1F3FB to U+1F3FF) and tag characters are not marks in GLib's tables, so they are
// listed by range.
bool isExtend(gunichar c) {
    const auto type = g_unichar_type(c);
    return type == G_UNICODE_NON_SPACING_MARK || type == G_UNICODE_ENCLOSING_MARK ||
           type == G_UNICODE_SPACING_MARK || c == 0x200C || c == 0x200D ||
           (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

bool isPictographic(gunichar c) {
    return g_unichar_type(c) == G_UNICODE_OTHER_SYMBOL || (c >= 0x1F000 && c <= 0x1FAFF);
}

bool isRegionalIndicator(gunichar c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Tests one neighbouring pair at a time: U+1112 U+1161 U+11AB passes as L then V and as V then T,
// so the three make one syllable.
bool joinsHangul(gunichar previous, gunichar next) {
    const auto a = g_unichar_break_type(previous);
    const auto b = g_unichar_break_type(next);
    switch (a) {
        case G_UNICODE_BREAK_HANGUL_L_JAMO:
            return b == G_UNICODE_BREAK_HANGUL_L_JAMO || b == G_UNICODE_BREAK_HANGUL_V_JAMO ||
                   b == G_UNICODE_BREAK_HANGUL_LV_SYLLABLE ||
                   b == G_UNICODE_BREAK_HANGUL_LVT_SYLLABLE;
        case G_UNICODE_BREAK_HANGUL_LV_SYLLABLE:
        case G_UNICODE_BREAK_HANGUL_V_JAMO:
            return b == G_UNICODE_BREAK_HANGUL_V_JAMO || b == G_UNICODE_BREAK_HANGUL_T_JAMO;
        case G_UNICODE_BREAK_HANGUL_LVT_SYLLABLE:
        case G_UNICODE_BREAK_HANGUL_T_JAMO:
            return b == G_UNICODE_BREAK_HANGUL_T_JAMO;
        default:
            return false;
    }
}

// Walks valid UTF-8 and calls onStart(offset) where each character begins; stops early when
// onStart returns false. Returns the offset at which the walk stopped (the size when it ran
// through).
template <typename OnStart>
std::size_t walkCharacters(std::string_view utf8, OnStart onStart) {
    const char* const begin = utf8.data();
    const char* const end = begin + utf8.size();
    const char* cursor = begin;
    bool first = true;
    gunichar previous = 0;
    std::size_t regionalRun = 0;  // regional indicators in a row before the cursor
    bool pictographicBeforeJoiner = false;
    bool lastPictographic = false;
    while (cursor < end) {
        const gunichar c = g_utf8_get_char(cursor);
        bool joins = false;
        if (!first) {
            // Must come before the control test, which would split CR from LF.
            if (previous == '\r' && c == '\n')
                joins = true;
            else if (isControl(previous) || isControl(c))
                joins = false;
            else if (joinsHangul(previous, c) || isExtend(c))
                joins = true;
            else if (previous == 0x200D && pictographicBeforeJoiner && isPictographic(c))
                joins = true;
            else if (isRegionalIndicator(c) && regionalRun % 2 == 1)
                joins = true;
        }
        // A refused start leaves the cursor on that character, so the returned offset excludes it.
        if (!joins && !onStart(static_cast<std::size_t>(cursor - begin))) break;
        first = false;
        // Extending code points leave lastPictographic alone, so U+2764 U+FE0F U+200D U+1F525
        // stays one character: the joiner still sees the heart behind the variation selector.
        if (c == 0x200D)
            pictographicBeforeJoiner = lastPictographic;
        else if (!isExtend(c))
            lastPictographic = isPictographic(c);
        // An odd run means a flag is half complete. Of four indicators the second joins the first,
        // the third meets a run of 2 and starts anew, and the fourth joins it: two flags.
        regionalRun = isRegionalIndicator(c) ? regionalRun + 1 : 0;
        previous = c;
        cursor = g_utf8_next_char(cursor);
    }
    return static_cast<std::size_t>(cursor - begin);
}

}  // namespace

std::string perceivedPrefix(std::string_view text, std::size_t count) {
    if (count == 0 || text.empty()) return {};
    std::unique_ptr<gchar, decltype(&g_free)> valid(
        g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())), &g_free);
    // Points into the repaired copy, which is freed on return, so the result is copied out.
    const std::string_view checked(valid.get());
    std::size_t started = 0;
    const std::size_t stop = walkCharacters(checked, [&](std::size_t) {
        // Stops at the start after the last wanted one, so that character keeps its marks: for e,
        // U+0301, x and count 1 the walk ends at offset 3.
        if (started == count) return false;
        ++started;
        return true;
    });
    return std::string(checked.substr(0, stop));
}

std::size_t perceivedLength(std::string_view utf8) {
    std::size_t count = 0;
    walkCharacters(utf8, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::vector<std::size_t> perceivedBoundaries(std::string_view utf8) {
    std::vector<std::size_t> starts;
    walkCharacters(utf8, [&](std::size_t offset) {
        starts.push_back(offset);
        return true;
    });
    // With the size at the end, character i spans starts[i] to starts[i + 1].
    starts.push_back(utf8.size());
    return starts;
}

}  // namespace vantry
