#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "git_rules/diff_listing.h"
#include "tracking/unified_diff_parser.h"

namespace vantry {

// Builds a listing from git's output given in pieces of any size, keeping no more of a
// line than its shown start.
class DiffListingBuilder {
  public:
    DiffListingBuilder();
    void append(std::string_view bytes);
    std::size_t bytesRead() const { return bytesRead_; }
    DiffListing finish();

  private:
    // Counts the characters of bytes given in pieces, as lossy UTF-8 decoding would
    // make them: one per whole sequence, one per byte that starts none.
    class CharacterCounter {
      public:
        void add(std::string_view bytes);
        std::uint64_t finish();
        char lastByte() const { return last_; }

      private:
        void count(std::string_view bytes);
        std::string pending_;  // the start of a sequence the next piece may complete
        std::uint64_t count_ = 0;
        char last_ = 0;
    };

    void take(std::string_view piece);
    void endLine();

    DiffListing listing_;
    UnifiedDiffReader reader_;
    std::string head_;  // the start of the line being read
    bool truncated_ = false;
    CharacterCounter rest_;  // the line past its head
    std::size_t bytesRead_ = 0;
};

}  // namespace vantry
