#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/contained_tree.h"
#include "platform/shared_bytes.h"

namespace vantry {

// Replaces several files of a tree as one step. stage() writes every new content into a
// temporary file beside its target and keeps a way back to each old file (a hard link, or
// a copy where links are not possible) while nothing is replaced yet; commit() then puts
// them in place, one rename each, so a reader never sees half a file. When a rename fails,
// the files already replaced get their old files back, and the failure names the file and
// why. An existing file keeps its permission bits (and, where allowed, its owner). Whatever
// the outcome, no temporary file is left behind.
class FileSetReplacement {
  public:
    struct Failure {
        std::string label;   // the file, as add() named it
        std::string reason;  // the system's words, e.g. "No space left on device"
    };

    explicit FileSetReplacement(const ContainedTree& tree);
    ~FileSetReplacement();
    FileSetReplacement(const FileSetReplacement&) = delete;
    FileSetReplacement& operator=(const FileSetReplacement&) = delete;

    // A file to write: label names it in a failure; place comes from the tree's locate()
    // and is inside it. A second file at the same place is ignored.
    void add(std::string label, const ContainedTree::Place& place, SharedBytes bytes);
    bool empty() const { return entries_.empty(); }

    // Writes the new contents beside their targets; nothing is replaced. On failure
    // nothing is left behind.
    std::optional<Failure> stage();
    // Puts the staged files in place, in the order they were added. On failure the files
    // already replaced are put back as they were.
    std::optional<Failure> commit();

  private:
    struct Entry {
        std::string label;
        std::string folder;
        std::string name;
        SharedBytes bytes;
        std::string temporary;  // the staged new content, empty until staged
        std::string backup;     // a way back to the old file, empty when there was none
    };

    std::optional<Failure> stageOne(Entry& entry);
    void putBack(std::size_t count);
    void removeLeftovers();

    const ContainedTree& tree_;
    std::vector<Entry> entries_;
};

}  // namespace vantry
