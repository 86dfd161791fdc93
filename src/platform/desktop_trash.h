#pragma once

#include <string>

namespace vantry {

// The desktop's trash (the freedesktop.org Trash, through GIO): what goes there can be put
// back from the file manager.
namespace DesktopTrash {

struct Outcome {
    bool moved = false;
    std::string reason;  // why not, when not moved
};

// Moves the entry at the relative path below the root folder (a file, a folder with all it
// holds, or a symbolic link itself, never what it points at) to the trash. Refused for a path
// that leaves the root (an absolute path, "..", or a folder on the way that is a link
// leading out). Where the file system has no trash nothing is moved and nothing is deleted.
// Blocks (a file system without a trash of its own may be slow to say so): off the main
// thread.
Outcome moveToTrash(const std::string& root, const std::string& relativePath);

}  // namespace DesktopTrash

}  // namespace vantry
