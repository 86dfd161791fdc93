#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tracking/session_change.h"

namespace vantry {

// One commit that a pull would bring.
struct IncomingCommit {
    std::string id = newChangeId();
    std::string hash{};
    std::string shortHash{};  // git's abbreviated hash
    std::string message{};    // the subject line
    std::string author{};     // the author's name
    std::string timeAgo{};    // git's relative author date, "3 hours ago"
};

// One file that a pull would change.
struct IncomingFileChange {
    enum class FileChangeStatus { added, modified, deleted, renamed };

    std::string id = newChangeId();
    std::string path{};  // relative to the repository; the new path of a rename
    FileChangeStatus status = FileChangeStatus::modified;
    bool hasLocalChanges = false;  // the same path has uncommitted changes, staged or not
};

// "A", "M", "D", "R"; and back, none for any other text.
std::string_view rawValue(IncomingFileChange::FileChangeStatus status);
std::optional<IncomingFileChange::FileChangeStatus> fileChangeStatus(std::string_view raw);

// What a pull would bring: the commits on origin's branch that HEAD lacks and the files
// that differ between the two.
struct PullPreview {
    std::vector<IncomingCommit> commits{};          // oldest first
    std::vector<IncomingFileChange> fileChanges{};  // locally changed first, then by path
    int conflictCount = 0;                          // entries of fileChanges with local changes
    int behindCount = 0;                            // commits HEAD lacks, as git counts them

    // The log format the commits are read from, with "-z": fields and commits separated by
    // NUL, so a subject may hold any character ("|" included).
    static constexpr const char* logFormat = "--format=%H%x00%h%x00%s%x00%an%x00%ar";
    // The commits of "log -z" in logFormat, in the order given.
    static std::vector<IncomingCommit> commitsFromLog(std::string_view output);
    // The files of "diff --name-status -z", each marked when its path is among the local
    // changes, sorted locally changed first, then by path; counts the marked ones.
    static std::vector<IncomingFileChange> fileChangesFromNameStatus(
        std::string_view output, const std::set<std::string>& localChanges, int& conflictCount);
};

}  // namespace vantry
