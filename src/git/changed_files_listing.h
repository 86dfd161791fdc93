#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/git_runner.h"
#include "tracking/session_change.h"

namespace vantry {

// The files of a repository that differ from the last commit, with their line counts, and
// the new files and folders git does not track yet; or, when git could not list them, why.
struct ChangedFilesListing {
    std::vector<ChangedFile> files;
    // A sentence for the user when the listing failed; files is then empty.
    std::optional<std::string> failure;

    // Lists the folder's changes with "diff --numstat -z HEAD" and "status --porcelain=v2
    // -z", and counts the files each new folder holds. A repository without commits has no
    // counts: only its untracked entries appear.
    // Blocks: off the main thread. A run cancelled by its owner lists nothing and reports
    // no failure.
    static ChangedFilesListing list(const std::string& folder, const GitRunner::Options& options);

    // The list from the two outputs: every numstat path with its counts (binary files 0 and
    // 0; a rename under its new path, the old one kept in renamedFrom), then each untracked
    // path not already listed with 1 added line (a new folder stays one entry, its path
    // ending in "/"), submodules and new entries (untracked or only added) marked, sorted
    // by path. Paths are the names' own bytes.
    static std::vector<ChangedFile> parse(const std::string& numstatOutput,
                                          const std::string& porcelainV2Output);
};

}  // namespace vantry
