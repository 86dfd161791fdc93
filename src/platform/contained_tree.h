#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/byte_sink.h"
#include "platform/unique_fd.h"

namespace vantry {

// The files below a few root folders (a project and, in a monorepo, its app), reached
// without following a symbolic link out of them: a link that stays inside is followed, one
// that leads out or nowhere is refused. Folders are opened one component at a time without
// following links, so a folder swapped for a link after the check is refused as well.
// Immutable once made, so one tree serves any thread.
class ContainedTree {
  public:
    // Roots that do not exist are left out; a tree without roots contains nothing.
    explicit ContainedTree(const std::vector<std::string>& roots);

    // Where an absolute path leads.
    struct Place {
        enum class Kind {
            inside,         // folder and name: the file there, whether it exists or not
            missingFolder,  // the folder that would hold the file does not exist
            outside,        // the path leads out of the roots (through a link, or as it stands)
            danglingLink,   // the path is a link that leads nowhere
        };
        Kind kind = Kind::missingFolder;
        std::string folder;  // the real path of the folder that holds the file
        std::string name;    // the file's name in that folder
    };
    Place locate(const std::string& path) const;

    // A file's bytes, or why there are none.
    struct FileRead {
        enum class Kind {
            bytes,
            missing,     // nothing there, or its folder is missing
            refused,     // a link out of the roots or to nothing (place.kind says which)
            notAFile,    // a folder, a device or the like
            unreadable,  // there, but it could not be read (errorNumber says why)
        };
        Kind kind = Kind::missing;
        Place place;
        std::string bytes;
        int errorNumber = 0;
    };
    // The last folder a read opened, handed from one read to the next so that files of one
    // folder, read one after another, share it. Belongs to one thread.
    struct FolderCache {
        std::string folder;
        UniqueFd handle;
    };
    // When `into` is given the bytes are read there and FileRead::bytes stays empty: a
    // reader of many files reuses one buffer, or keeps each file's block without a copy.
    FileRead readFile(const std::string& path, FolderCache* cache = nullptr,
                      ByteSink* into = nullptr) const;

    // True when a real path is one of the roots or lies below one.
    bool contains(const std::string& realPath) const;

    // Opens a real folder inside the roots as a handle for the *at calls, following no link
    // on the way. Invalid, with errno set, when that fails.
    UniqueFd openFolder(const std::string& realFolder) const;

  private:
    static FileRead readPlain(int folder, const std::string& folderPath, const std::string& name,
                              ByteSink* into);
    const std::string* rootOf(const std::string& realPath) const;
    std::string inRealTerms(const std::string& path) const;

    std::vector<std::string> roots_;                            // real paths
    std::vector<std::pair<std::string, std::string>> aliases_;  // a root as given, and real
};

}  // namespace vantry
