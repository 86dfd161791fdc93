#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "git/git_operation_result.h"
#include "platform/git_runner.h"

namespace vantry {

// The user's uncommitted work of tracked files, kept aside in a stash for the local step of a
// pull (git does not rebase over it) and put back afterwards: the files' bytes and the index
// as they were, except where the team's commits changed the same paths. Blocking: run off the
// main thread.
namespace PullBackup {

inline constexpr const char* messagePrefix = "Vantry backup before pull ";

// messagePrefix and the UTC time ("2026-01-02T03:04:05Z").
std::string stampedMessage();

// Whether the line is a marker git writes when stashed work goes back over changed lines:
// "<<<<<<< Updated upstream" or ">>>>>>> Stashed changes", with at least markerSize marks
// (a file's conflict-marker-size attribute sets how many git writes; 7 by default).
bool isBackupMarker(std::string_view line, size_t markerSize);

struct Taken {
    std::string commit;   // the stash entry's commit; empty when there was no work to keep
    std::string message;  // the stash entry's message
    // Files git reports changed although their bytes are the index's (a line-ending rule in
    // .gitattributes that the committed file does not follow): not the user's work, and git
    // would refuse to put a backup holding them back, so they stay where they are.
    std::vector<std::string> alwaysChanged;
};

// Keeps the work in a stash named stampedMessage(); on failure, git's run that failed.
std::variant<Taken, GitRunner::Result> take(const std::string& folder,
                                            const GitRunner::Options& options);

struct PutBack {
    enum class Outcome {
        putBack,     // the work is back as it was and the stash entry is gone
        overlaps,    // the work is back except where it met the team's changes (see overlaps);
                     // the stash entry stays
        notPutBack,  // nothing of the backup was applied; the stash entry stays
    };
    Outcome outcome = Outcome::putBack;
    std::vector<PulledOverlap> overlaps{};
};

// Puts the backup back over whatever HEAD now is.
PutBack putBack(const std::string& folder, const Taken& backup, const GitRunner::Options& options);

// The paths of the folder's index entries that are unmerged.
std::vector<std::string> unmergedFiles(const std::string& folder,
                                       const GitRunner::Options& options);

}  // namespace PullBackup

}  // namespace vantry
