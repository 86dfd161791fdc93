#pragma once

#include <string>
#include <string_view>

#include "git_rules/git_colors.h"

namespace vantry {

// The file-type badge of the commit and changes sheets' rows: a short text and a fill
// chosen by the path's lower-cased extension alone. TS, JS, CSS, JSON and HTML have colours
// of their own; MD and every other extension are grey, labelled with the extension's first
// three characters upper-cased (nothing for a file without an extension).
std::string fileTypeLabel(std::string_view path);
SrgbColor fileTypeColor(std::string_view path);

}  // namespace vantry
