#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantry {

// One tracked file's bytes at the moment of a capture, whatever they are (text or not), to
// be restored byte for byte. The bytes are immutable and shared: checkpoints that saw the
// same content of a file hold the same string, so the history grows only with what changed
// between captures.
struct FileSnapshot {
    std::string path;  // exactly as stored in the tracked-file set (usually project-relative)
    std::shared_ptr<const std::string> content;  // never null

    FileSnapshot(std::string path, std::shared_ptr<const std::string> content);
    FileSnapshot(std::string path, std::string content);

    const std::string& bytes() const { return *content; }
};

// A moment of the project's edit history: the bytes of every tracked file that could be
// read then. Lives in memory only.
struct Checkpoint {
    std::string id;  // a fresh random UUID, upper-case 8-4-4-4-12
    std::chrono::system_clock::time_point timestamp;
    std::string description;
    std::optional<std::vector<std::uint8_t>> screenshotData;  // never filled
    std::vector<FileSnapshot> fileSnapshots;

    // A checkpoint taken now, under a new identifier.
    static Checkpoint make(std::string description, std::vector<FileSnapshot> fileSnapshots);
};

}  // namespace vantry
