#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared_bytes.h"

namespace vantry {

// The tracked paths of one scan, sorted, each once. Every checkpoint taken after that scan
// shares the one list, so a checkpoint stores no path of its own.
using TrackedPaths = std::vector<std::string>;

// One tracked file's bytes at the moment of a capture, whatever they are (text or not), to
// be restored byte for byte. A view into its checkpoint.
struct FileSnapshot {
    const std::string& path;  // exactly as tracked (usually project-relative)
    const SharedBytes& content;

    std::string_view bytes() const { return content.view(); }
};

// The files of one checkpoint: for each tracked path, its bytes, or none when the file could
// not be read then. Contents are shared: checkpoints that saw the same bytes of a file hold
// the same block, so the history grows only with what changed between captures. Copies are
// cheap and share everything.
class FileSnapshots {
  public:
    FileSnapshots() = default;
    // contents runs parallel to paths; a content that is none leaves its file out.
    FileSnapshots(std::shared_ptr<const TrackedPaths> paths, std::vector<SharedBytes> contents);

    // The files that have bytes.
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // The bytes of a tracked path; null when it is not tracked here or had none.
    const SharedBytes* find(std::string_view path) const;

    // The paths and, parallel to them, the contents (none where a file was left out).
    const std::shared_ptr<const TrackedPaths>& paths() const { return paths_; }
    const std::vector<SharedBytes>& contents() const;

    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = FileSnapshot;
        using difference_type = std::ptrdiff_t;

        Iterator(const FileSnapshots* owner, std::size_t index);
        FileSnapshot operator*() const;
        Iterator& operator++();
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

      private:
        void skipEmpty();
        const FileSnapshots* owner_;
        std::size_t index_;
    };
    // The files that have bytes, in path order.
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const;

  private:
    std::shared_ptr<const TrackedPaths> paths_;
    std::shared_ptr<const std::vector<SharedBytes>> contents_;
    std::size_t count_ = 0;
};

// A moment of the project's edit history: the bytes of every tracked file that could be
// read then. Lives in memory only.
struct Checkpoint {
    std::string id;  // a fresh random UUID, upper-case 8-4-4-4-12
    std::chrono::system_clock::time_point timestamp;
    std::string description;
    std::optional<std::vector<std::uint8_t>> screenshotData;  // never filled
    FileSnapshots fileSnapshots;

    // A checkpoint taken now, under a new identifier.
    static Checkpoint make(std::string description, FileSnapshots fileSnapshots);
};

}  // namespace vantry
