/*
 * Turns the NUL-separated output of git's log and diff into the records of a pull preview. Log
 * fields are gathered in groups of five, one group per commit. Diff entries get their status from
 * the first letter of git's code, are matched by path against the set of local changes, and are
 * then sorted.
 */
#include "git/pull_preview.h"

#include <algorithm>

#include "platform/git_lists.h"
#include "platform/git_runner.h"
#include "platform/text_split.h"

namespace vantry {

std::string_view rawValue(IncomingFileChange::FileChangeStatus status) {
    using Status = IncomingFileChange::FileChangeStatus;
    switch (status) {
        case Status::added:
            return "A";
        case Status::modified:
            return "M";
        case Status::deleted:
            return "D";
        case Status::renamed:
            return "R";
    }
    // Reached only by a value outside the enumeration.
    return "M";
}

std::optional<IncomingFileChange::FileChangeStatus> fileChangeStatus(std::string_view raw) {
    using Status = IncomingFileChange::FileChangeStatus;
    // Searching through rawValue keeps both directions on one table of letters.
    for (const auto status : {Status::added, Status::modified, Status::deleted, Status::renamed})
        if (rawValue(status) == raw) return status;
    return std::nullopt;
}

std::vector<IncomingCommit> PullPreview::commitsFromLog(std::string_view output) {
    // Five fields per commit; the output may end in a NUL of its own.
    std::vector<IncomingCommit> commits;
    std::vector<std::string_view> fields;
    for (const auto field : split(output, '\0')) {
        // Skips an empty field only between commits, where it is the remainder after a closing
        // NUL. Inside a commit an empty field counts, so a commit with an empty subject still
        // fills its five places.
        if (fields.empty() && field.empty()) continue;
        fields.push_back(field);
        // A last group with fewer than five fields is dropped.
        if (fields.size() < 5) continue;
        commits.push_back(IncomingCommit{.hash = std::string(fields[0]),
                                         .shortHash = std::string(fields[1]),
                                         .message = GitRunner::lossyUtf8(std::string(fields[2])),
                                         .author = GitRunner::lossyUtf8(std::string(fields[3])),
                                         .timeAgo = std::string(fields[4])});
        fields.clear();
    }
    return commits;
}

std::vector<IncomingFileChange> PullPreview::fileChangesFromNameStatus(
    std::string_view output, const std::set<std::string>& localChanges, int& conflictCount) {
    // The count starts afresh, whatever the caller passed in.
    conflictCount = 0;
    std::vector<IncomingFileChange> changes;
    for (const auto& entry : GitLists::nameStatusEntries(output)) {
        // Copies, type changes and the rest count as modified.
        const auto status = fileChangeStatus(entry.status.substr(0, 1))
                                .value_or(IncomingFileChange::FileChangeStatus::modified);
        const bool local = localChanges.contains(entry.path);
        if (local) ++conflictCount;
        changes.push_back(
            IncomingFileChange{.path = entry.path, .status = status, .hasLocalChanges = local});
    }
    // A locally changed "b.txt" comes before an unchanged "a.txt"; within each group paths compare
    // as plain strings, so "Z" sorts before "a".
    std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) {
        if (a.hasLocalChanges != b.hasLocalChanges) return a.hasLocalChanges;
        return a.path < b.path;
    });
    return changes;
}

}  // namespace vantry
