#pragma once

#include <optional>
#include <string>

namespace vantry {

// Where an inspected element was written, as the page's React debug information gives it.
struct SourceLocation {
    std::string file;
    int line = 0;
    std::optional<int> column;

    bool operator==(const SourceLocation&) const = default;
};

}  // namespace vantry
