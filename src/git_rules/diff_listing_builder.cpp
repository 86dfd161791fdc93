#include "git_rules/diff_listing_builder.h"

#include <glib.h>

#include <algorithm>

#include "platform/git_runner.h"

namespace vantry {

namespace {

// Enough of a line for its kind and its shown characters: a character takes at most four
// bytes, and the kind one more.
constexpr std::size_t headBytes = 4 * DiffListing::shownCharacters + 8;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 sequence the lead byte starts (1 for any other byte).
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// How many bytes at the end of the text start a sequence that is not finished yet.
std::size_t unfinishedTail(std::string_view text) {
    const std::size_t from = text.size() > 3 ? text.size() - 3 : 0;
    for (std::size_t at = text.size(); at > from; --at) {
        const auto byte = static_cast<unsigned char>(text[at - 1]);
        if (isContinuation(byte)) continue;
        const std::size_t length = sequenceLength(byte);
        return length > text.size() - (at - 1) ? text.size() - (at - 1) : 0;
    }
    return 0;
}

// Printable ASCII and tabs: text that is drawn as it is, one byte a character. Most lines
// of source are, and they skip the copies and the character walk the others need.
bool isPlainText(std::string_view content) {
    for (const char byte : content) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x80 || value == '\0' || value == '\r') return false;
    }
    return true;
}

// The line's start as it is drawn: valid UTF-8 on one line.
std::string shownText(std::string_view content, bool wholeLine) {
    static const std::string replacement = "\xEF\xBF\xBD";
    static const std::string paragraphSeparator = "\xE2\x80\xA9";
    std::string valid = GitRunner::lossyUtf8(std::string(content));
    if (wholeLine && !valid.empty() && valid.back() == '\r') valid.pop_back();
    std::string text;
    text.reserve(valid.size());
    for (std::size_t at = 0; at < valid.size(); ++at) {
        if (valid[at] == '\0' || valid[at] == '\r') {
            text += replacement;
        } else if (valid.compare(at, paragraphSeparator.size(), paragraphSeparator) == 0) {
            text += replacement;
            at += paragraphSeparator.size() - 1;
        } else {
            text += valid[at];
        }
    }
    return text;
}

}  // namespace

void DiffListingBuilder::CharacterCounter::add(std::string_view bytes) {
    if (bytes.empty()) return;
    count(bytes);
    last_ = bytes.back();
}

void DiffListingBuilder::CharacterCounter::count(std::string_view bytes) {
    std::size_t at = 0;
    // A sequence begun in the last piece.
    while (!pending_.empty() && at < bytes.size()) {
        pending_ += bytes[at++];
        const gunichar read =
            g_utf8_get_char_validated(pending_.data(), static_cast<gssize>(pending_.size()));
        if (read == static_cast<gunichar>(-2)) continue;
        if (read == static_cast<gunichar>(-1)) {
            // Not a sequence: its first byte counts alone, and the rest is read again.
            ++count_;
            const std::string again = pending_.substr(1);
            pending_.clear();
            count(again);
        } else {
            ++count_;
            pending_.clear();
        }
    }
    while (at < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            ++count_;
            ++at;
            continue;
        }
        const std::size_t left = bytes.size() - at;
        const gunichar read =
            g_utf8_get_char_validated(bytes.data() + at, static_cast<gssize>(left));
        if (read == static_cast<gunichar>(-2) && left < 4) {
            pending_.assign(bytes.substr(at));
            return;
        }
        ++count_;
        at += read == static_cast<gunichar>(-1) || read == static_cast<gunichar>(-2)
                  ? 1
                  : static_cast<std::size_t>(g_utf8_skip[byte]);
    }
}

std::uint64_t DiffListingBuilder::CharacterCounter::finish() {
    // An unfinished sequence: each of its bytes is one character.
    const std::uint64_t count = count_ + pending_.size();
    *this = CharacterCounter();
    return count;
}

DiffListingBuilder::DiffListingBuilder() { head_.reserve(headBytes); }

void DiffListingBuilder::append(std::string_view bytes) {
    bytesRead_ += bytes.size();
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        take(bytes.substr(0, end));
        if (end == std::string_view::npos) return;
        endLine();
        bytes.remove_prefix(end + 1);
    }
}

void DiffListingBuilder::take(std::string_view piece) {
    if (truncated_) {
        rest_.add(piece);
        return;
    }
    const std::size_t room = headBytes - head_.size();
    head_.append(piece.substr(0, room));
    if (piece.size() <= room) return;
    truncated_ = true;
    // The head ends on a whole character: a sequence cut in two is counted with the rest.
    const std::size_t tail = unfinishedTail(head_);
    rest_.add(std::string_view(head_).substr(head_.size() - tail));
    head_.resize(head_.size() - tail);
    rest_.add(piece.substr(room));
}

void DiffListingBuilder::endLine() {
    const bool endsWithReturn = truncated_ && rest_.lastByte() == '\r';
    std::uint64_t hidden = truncated_ ? rest_.finish() : 0;
    // A CRLF line's "\r" is not a character of it.
    if (endsWithReturn && hidden > 0) --hidden;
    if (const auto read = reader_.read(head_)) {
        std::string converted;
        std::string_view text = read->content;
        std::size_t at = 0;
        std::size_t characters = 0;
        if (isPlainText(text)) {
            at = characters = std::min(text.size(), DiffListing::shownCharacters);
            hidden += text.size() - at;
        } else {
            converted = shownText(read->content, !truncated_);
            text = converted;
            while (at < text.size() && characters < DiffListing::shownCharacters) {
                at += static_cast<std::size_t>(g_utf8_skip[static_cast<unsigned char>(text[at])]);
                ++characters;
            }
            at = std::min(at, text.size());
            hidden += static_cast<std::uint64_t>(
                g_utf8_strlen(text.data() + at, static_cast<gssize>(text.size() - at)));
        }
        text = text.substr(0, at);
        listing_.lines_.push_back(DiffListing::Line{.type = read->type,
                                                    .oldLineNumber = read->oldLineNumber,
                                                    .newLineNumber = read->newLineNumber,
                                                    .textStart = listing_.text_.size(),
                                                    .textSize = text.size(),
                                                    .hiddenCharacters = hidden});
        listing_.text_ += text;
        const std::size_t notice = hidden > 0 ? 1 + DiffListing::hiddenText(hidden).size() : 0;
        listing_.widest_ = std::max(listing_.widest_, characters + notice);
    }
    head_.clear();
    truncated_ = false;
}

DiffListing DiffListingBuilder::finish() {
    if (!head_.empty() || truncated_) endLine();
    listing_.binary_ = reader_.binary();
    listing_.text_.shrink_to_fit();
    listing_.lines_.shrink_to_fit();
    DiffListing finished = std::move(listing_);
    *this = DiffListingBuilder();
    return finished;
}

}  // namespace vantry
