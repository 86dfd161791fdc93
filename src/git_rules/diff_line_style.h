#pragma once

#include <optional>
#include <string_view>

#include "git_rules/git_colors.h"
#include "tracking/unified_diff_parser.h"

namespace vantry {

// How one line of the unified diff view is drawn, by its kind.
struct DiffLineStyle {
    std::string_view prefix;              // " ", "+", "-" or "@"
    std::optional<SrgbColor> background;  // none: transparent
    SrgbColor prefixColor;
    SrgbColor textColor;

    static const DiffLineStyle& of(DiffLineType type);
};

}  // namespace vantry
