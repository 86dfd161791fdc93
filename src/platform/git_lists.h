#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantry {

// Readers of the lists git prints with -z: entries end in NUL instead of a line feed, and
// a path is the file name's own bytes, never quoted and never joined to another by an
// arrow, so a name holding a newline, a tab, a quote, " -> " or bytes that are not UTF-8
// comes back exactly as it is on disk.
namespace GitLists {

// The non-empty NUL-separated fields of the output ("diff --name-only -z").
std::vector<std::string> paths(std::string_view output);

// One row of "diff --numstat -z": the two count columns as printed ("-" for a binary
// file) and the path; for a rename, the new path with the old one in renamedFrom.
struct NumstatRow {
    std::string added;
    std::string removed;
    std::string path;
    std::optional<std::string> renamedFrom;

    // The path as git's plain numstat names the file: "old => new" for a rename.
    std::string arrowPath() const;
};
std::vector<NumstatRow> numstatRows(std::string_view output);

// One entry of a list of changed paths: its status and its path; for a rename or copy,
// the new path with the old one in originalPath.
struct PathEntry {
    std::string status;
    std::string path;
    std::optional<std::string> originalPath;
};
// "status --porcelain -z": the status is the two letters XY.
std::vector<PathEntry> statusEntries(std::string_view output);
// "diff --name-status -z": the status is git's field ("M", "R100", ...).
std::vector<PathEntry> nameStatusEntries(std::string_view output);

// One entry of "status --porcelain=v2 -z".
struct StatusEntryV2 {
    // '1' changed, '2' renamed or copied, 'u' unmerged, '?' untracked, '!' ignored.
    char kind = '?';
    std::string status{};  // XY ("" for untracked and ignored entries)
    // Whether the entry is a submodule (its field begins with "S").
    bool isSubmodule = false;
    std::string path{};
    std::optional<std::string> originalPath{};  // of a rename or copy
};
std::vector<StatusEntryV2> statusEntriesV2(std::string_view output);

// A count git printed (numstat lines, ahead and behind): a signed decimal integer, 0 for anything
// else (git prints "-" for a binary file) or a value out of range.
int countOrZero(std::string_view text);

}  // namespace GitLists

}  // namespace vantry
