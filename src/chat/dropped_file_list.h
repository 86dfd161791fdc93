#pragma once

#include <glib-object.h>

#include <string>
#include <vector>

namespace vantry {

// The local paths of a dropped list of files (a value holding a GdkFileList), in order.
// Entries without a local path (a web address, another machine's folder) are left out;
// a value of another type gives none.
std::vector<std::string> localPathsOfDroppedFiles(const GValue* value);

}  // namespace vantry
