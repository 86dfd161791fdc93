#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantry {

// The git views name their symbols as the design does ("arrow.down", "xmark"); this table
// gives the icon of the desktop's icon theme drawn for each ("view-refresh-symbolic"). The
// branch and the arrows have no icon in the theme (its "go-" icons are chevrons) and are
// Vantry's own drawings (resources/icons), symbolic like the theme's: the toolkit draws
// them in the colour of the text around them.
namespace SymbolIcons {

inline constexpr const char* ownBranchIcon = "vantry-branch-symbolic";

// The icon name for a symbol; "image-missing-symbolic" for a symbol the table lacks.
std::string iconName(std::string_view symbol);

// Every symbol of the table, for checking that the theme draws each.
const std::vector<std::string_view>& symbols();

}  // namespace SymbolIcons

}  // namespace vantry
