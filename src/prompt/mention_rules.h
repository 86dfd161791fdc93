#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantry {

// The "@" file mention of the chat input, as plain text rules. Positions are byte offsets
// into the UTF-8 text (a widget converts them to its own character positions).

// A mention being typed: the "@" at triggerIndex and the query that follows it.
struct ActiveMention {
    std::size_t triggerIndex = 0;
    std::string query;

    bool operator==(const ActiveMention&) const = default;
};

// The mention the text ends in, if any: the last "@" of the text, at its start or after
// white space (an "@" inside a word, as in a mail address, opens nothing), followed by a
// query without a blank up to the end of the text. The query may be empty.
std::optional<ActiveMention> detectMention(std::string_view text);

// The text after a picked file was put in, and where the insertion point goes.
struct MentionInsertion {
    std::string text;
    std::size_t cursor = 0;

    bool operator==(const MentionInsertion&) const = default;
};

// Replaces the mention at triggerIndex in the input's current text with "@", the relative
// path and a blank, and keeps everything else: text that reached the input while the file
// list was open (typed, dropped or put there by the chat panel) survives. The replaced part
// is the "@" and the query after it, up to the first white space. The blank is not added
// when the text after the query already begins with one; the insertion point goes after it.
// Nothing is inserted without a trigger, or when the trigger no longer marks a mention's
// "@" in the current text (the input was cleared or replaced meanwhile).
std::optional<MentionInsertion> insertMention(std::string_view currentText,
                                              std::optional<std::size_t> triggerIndex,
                                              std::string_view relativePath);

}  // namespace vantry
