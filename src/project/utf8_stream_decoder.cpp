/*
 * Decodes UTF-8 incrementally: a lead byte sets how many continuation bytes must follow, and each
 * of those adds six bits to the code point. That state outlives a decode call, so pieces must be
 * passed in stream order, with finish called after the last one.
 */
#include "project/utf8_stream_decoder.h"

namespace vantry {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes one code point as UTF-8, lead byte first. U+20AC takes the three-byte branch and becomes
// E2 82 AC.
void emit(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string Utf8StreamDecoder::decode(std::string_view bytes) {
    std::string out;
    // The 3 allows for a character begun in earlier pieces, whose single last byte can release
    // four bytes of output.
    out.reserve(bytes.size() + 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (bytesNeeded_ == 0) {
            if (byte <= 0x7F) {
                out.push_back(static_cast<char>(byte));
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                bytesNeeded_ = 1;
                codePoint_ = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                if (byte == 0xE0) lowerBoundary_ = 0xA0;  // no overlong forms
                if (byte == 0xED) upperBoundary_ = 0x9F;  // no surrogates
                bytesNeeded_ = 2;
                codePoint_ = byte & 0x0F;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                if (byte == 0xF0) lowerBoundary_ = 0x90;
                if (byte == 0xF4) upperBoundary_ = 0x8F;  // nothing above U+10FFFF
                bytesNeeded_ = 3;
                codePoint_ = byte & 0x07;
            } else {
                // A continuation byte with no lead, or a byte that can't start a character (C0,
                // C1, F5 to FF).
                emit(out, kReplacement);
            }
            continue;
        }
        if (byte < lowerBoundary_ || byte > upperBoundary_) {
            // The sequence broke off: replace what was seen and read this byte afresh.
            reset();
            emit(out, kReplacement);
            // Cancels the loop's increment, wrapping harmlessly when i is 0. As reset cleared
            // bytesNeeded_, the byte is now read as a first byte: E2 41 gives U+FFFD, then "A".
            --i;
            continue;
        }
        // The narrowed range holds for the second byte only; later ones may be anything from 80 to
        // BF.
        lowerBoundary_ = 0x80;
        upperBoundary_ = 0xBF;
        codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
        if (++bytesSeen_ == bytesNeeded_) {
            emit(out, codePoint_);
            reset();
        }
    }
    return out;
}

std::string Utf8StreamDecoder::finish() {
    std::string out;
    if (bytesNeeded_ != 0) {
        // Leaves the decoder ready for a new stream; a repeated finish returns nothing.
        reset();
        emit(out, kReplacement);
    }
    return out;
}

void Utf8StreamDecoder::reset() {
    bytesNeeded_ = 0;
    bytesSeen_ = 0;
    codePoint_ = 0;
    lowerBoundary_ = 0x80;
    upperBoundary_ = 0xBF;
}

}  // namespace vantry
