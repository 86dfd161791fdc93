/*
 * Joins the bytes held over from earlier calls with each new piece: "ab" and then "c\nd" give the
 * line "abc" and leave "d" pending.
 */
#include "agent/line_framer.h"

namespace vantry {

std::vector<std::string> LineFramer::append(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t feed = bytes.find('\n'); feed != std::string_view::npos;
         feed = bytes.find('\n', begin)) {
        pending_.append(bytes.substr(begin, feed - begin));
        if (!pending_.empty()) lines.push_back(std::move(pending_));
        // A moved-from string has unspecified content, so it is emptied before the next line is
        // gathered.
        pending_.clear();
        begin = feed + 1;
    }
    pending_.append(bytes.substr(begin));
    return lines;
}

std::optional<std::string> LineFramer::finish() {
    if (pending_.empty()) return std::nullopt;
    std::string last = std::move(pending_);
    pending_.clear();
    return last;
}

}  // namespace vantry
