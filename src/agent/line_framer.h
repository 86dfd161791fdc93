#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantry {

// Cuts a byte stream that arrives in arbitrary pieces into lines at each line feed. A read
// may end anywhere, also inside a multi-byte character: the bytes after the last line feed
// wait for the next read. Empty lines are skipped; the line feed is not part of a line.
// One framer per stream; not thread-safe.
class LineFramer {
  public:
    // The lines that these bytes complete, in order.
    std::vector<std::string> append(std::string_view bytes);

    // The end of the stream: the unfinished last line, when it holds any bytes.
    std::optional<std::string> finish();

    // The bytes waiting for their line feed.
    const std::string& pending() const { return pending_; }

  private:
    std::string pending_;
};

}  // namespace vantry
