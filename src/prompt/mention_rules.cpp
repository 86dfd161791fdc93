#include "prompt/mention_rules.h"

#include <glib.h>

namespace vantry {

namespace {

// Unicode White_Space: blank, tab, line breaks, no-break space and the like.
bool isWhiteSpace(gunichar c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || g_unichar_isspace(c);
}

// True when the "@" at the offset may begin a mention: at the start of the text or after
// white space.
bool opensMention(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    const char* begin = text.data();
    const char* previous = g_utf8_find_prev_char(begin, begin + at);
    if (!previous) return false;
    const gunichar c = g_utf8_get_char_validated(previous, begin + at - previous);
    return c < 0x80000000u && isWhiteSpace(c);
}

}  // namespace

std::optional<ActiveMention> detectMention(std::string_view text) {
    const auto at = text.rfind('@');
    if (at == std::string_view::npos || !opensMention(text, at)) return std::nullopt;
    const std::string_view query = text.substr(at + 1);
    if (query.find(' ') != std::string_view::npos) return std::nullopt;
    return ActiveMention{at, std::string(query)};
}

std::optional<MentionInsertion> insertMention(std::string_view currentText,
                                              std::optional<std::size_t> triggerIndex,
                                              std::string_view relativePath) {
    if (!triggerIndex) return std::nullopt;
    const std::size_t at = *triggerIndex;
    if (at >= currentText.size() || currentText[at] != '@' || !opensMention(currentText, at))
        return std::nullopt;

    // The query runs to the first white space; what follows it is kept as it stands.
    const char* const begin = currentText.data();
    const char* const end = begin + currentText.size();
    const char* cursor = begin + at + 1;
    while (cursor < end) {
        const gunichar c = g_utf8_get_char_validated(cursor, end - cursor);
        if (c >= 0x80000000u) {  // a stray byte belongs to the query
            ++cursor;
            continue;
        }
        if (isWhiteSpace(c)) break;
        cursor = g_utf8_next_char(cursor);
    }
    const std::string_view rest = currentText.substr(static_cast<std::size_t>(cursor - begin));

    MentionInsertion insertion;
    insertion.text.reserve(currentText.size() + relativePath.size() + 2);
    insertion.text.append(currentText.substr(0, at));
    insertion.text.append("@").append(relativePath);
    if (rest.empty() || rest.front() != ' ') insertion.text.append(" ");
    insertion.cursor = insertion.text.size() + (rest.empty() || rest.front() != ' ' ? 0 : 1);
    insertion.text.append(rest);
    return insertion;
}

}  // namespace vantry
