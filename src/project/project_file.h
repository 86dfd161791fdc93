#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vantry {

// One indexed source file of the open project. Identified, compared and hashed by its
// relative path alone: two records with the same relative path are the same file.
struct ProjectFile {
    std::string relativePath;   // below the project folder, "/"-separated, no leading "/"
    std::string fileName;       // the last component, case as on disk
    std::string fileExtension;  // the part after the name's last ".", lower-cased

    // A record for a relative path, its name and lower-cased extension taken from the path.
    static ProjectFile fromRelativePath(std::string relativePath);

    const std::string& id() const { return relativePath; }

    bool operator==(const ProjectFile& other) const { return relativePath == other.relativePath; }
};

}  // namespace vantry

template <>
struct std::hash<vantry::ProjectFile> {
    std::size_t operator()(const vantry::ProjectFile& file) const noexcept {
        return std::hash<std::string>{}(file.relativePath);
    }
};
