#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantry {

// The value records of the session change model: who changed what during a session, and
// the commit the session started from. Plain values, held in memory only.

// A fresh random UUID in upper-case 8-4-4-4-12 form; every record value gets its own.
std::string newChangeId();

// Who made a change.
enum class ChangeSource { inAppChat, terminal, external, unknown };

// "In-App Chat", "Terminal", "External" or "Unknown".
std::string_view rawValue(ChangeSource source);

// One file's line counts.
struct FileChange {
    std::string id = newChangeId();
    std::string path{};  // as git prints it (relative to the repository's top folder)
    int added = 0;
    int removed = 0;
    bool isNew = false;  // nothing reads these two yet
    bool isDeleted = false;
};

// One recorded change; a stored record always names at least one file.
struct SessionChange {
    std::string id = newChangeId();
    ChangeSource source = ChangeSource::unknown;
    std::vector<FileChange> files{};
    std::chrono::system_clock::time_point timestamp{};
    std::optional<std::string> commitHash{};  // set for a commit, absent for an edit
    std::string description{};                // the edit's description or the commit's message
};

// The commit HEAD pointed at when the project was opened.
struct GitBaseline {
    std::string commitHash{};  // full hash as git prints it
    std::string projectPath{};
    std::chrono::system_clock::time_point timestamp{};
};

// One row of a changed-files list. A new folder git lists as one entry is one row, its path
// ending in "/".
struct ChangedFile {
    std::string id = newChangeId();
    std::string path{};
    int added = 0;
    int removed = 0;
    // A file renamed since the last commit: its path there; path is the new name.
    std::optional<std::string> renamedFrom{};
    // A project of its own inside this one (its changes are made inside it).
    bool isSubmodule = false;
    // Still holds both the user's version and the team's, between the markers that putting
    // back the user's work after a pull wrote: a conflict to settle, not a change to commit.
    bool showsBothVersions = false;
    // Not in the last commit: untracked, or only added to the index. Discarding it moves it
    // to the trash.
    bool isNew = false;
    // A new folder's: the files it holds, at any depth (what its discard moves away).
    std::size_t filesInside = 0;

    bool isFolder() const { return path.ends_with('/'); }
};

}  // namespace vantry
