#pragma once

#include <string>

namespace vantry {

// What a folder panel asks: its title, the confirm button's label and whether the user may
// make a new folder in it.
struct FolderRequest {
    std::string title;
    std::string acceptLabel;
    bool createFolders = false;
};

}  // namespace vantry
