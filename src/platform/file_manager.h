#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vantry {

// Read-only file-system questions asked by code that inspects a user's folder (existence,
// listings, small file reads). Paths are plain strings; symbolic links are followed.
// Stateless, so one shared instance serves every thread.
class FileManager {
  public:
    static const FileManager& defaultManager();

    // True when there is an item at the path (a dangling link counts as nothing).
    bool fileExists(const std::string& path) const;
    // True when there is an item at the path and it is a directory (or a link to one).
    bool isDirectory(const std::string& path) const;
    // The entry names of a folder, hidden ones included, in the order the file system
    // returns them; nothing when the folder cannot be listed.
    std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path) const;
    // The bytes of a regular file of at most maxBytes; nothing for anything else. Opening
    // never blocks and nothing but a regular file is read, so a FIFO or a device named like
    // an expected file cannot hang or exhaust the caller.
    std::optional<std::string> contents(const std::string& path, std::size_t maxBytes) const;
};

}  // namespace vantry
