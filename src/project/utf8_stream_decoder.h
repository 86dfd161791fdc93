#pragma once

#include <string>
#include <string_view>

namespace vantry {

// Turns a byte stream that arrives in pieces into valid UTF-8 text without losing any of
// it: a character split across two pieces is held back until its last byte arrives, and
// bytes that are not UTF-8 become U+FFFD (one per maximal invalid subsequence, as browsers
// decode). One decoder per stream; not thread-safe.
class Utf8StreamDecoder {
  public:
    // The text that the bytes so far complete.
    std::string decode(std::string_view bytes);

    // The end of the stream: an unfinished character becomes U+FFFD.
    std::string finish();

  private:
    void reset();

    int bytesNeeded_ = 0;
    int bytesSeen_ = 0;
    char32_t codePoint_ = 0;
    unsigned char lowerBoundary_ = 0x80;
    unsigned char upperBoundary_ = 0xBF;
};

}  // namespace vantry
