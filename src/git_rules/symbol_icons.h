#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantry {

// The git views name their symbols as the design does ("arrow.down", "xmark"); this table
// gives the icon of the desktop's icon theme drawn for each ("go-down-symbolic"). The
// branch symbol has no icon in the theme and is one of Vantry's own drawings.
namespace SymbolIcons {

inline constexpr const char* ownBranchIcon = "vantry-branch-symbolic";

// The icon name for a symbol; "image-missing-symbolic" for a symbol the table lacks.
std::string iconName(std::string_view symbol);

// Every symbol of the table, for checking that the theme draws each.
const std::vector<std::string_view>& symbols();

}  // namespace SymbolIcons

}  // namespace vantry
