#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vantry {

// One file where the user's work, put back after a pull, met the team's changes, and how
// the file was left.
struct PulledOverlap {
    enum class Kind {
        bothVersions,       // the file shows both versions, between <<<<<<< and >>>>>>> lines
        teamVersionKept,    // both changed a file git can't merge (binary): the team's version
                            // is in the project, the user's only in the backup
        backAfterDeletion,  // the user deleted it and the team changed it: it is back, with
                            // the team's changes
        deletedByTeam,      // the team deleted it and the user changed it: the user's version is
                            // in the project, as a file git does not track
    };
    std::string path;
    Kind kind = Kind::bothVersions;
};

// The outcome of a commit, push, pull or discard, handed to the operation's completion.
// Results are told apart by kind, never compared.
class GitOperationResult {
  public:
    enum class Kind {
        success,       // message says what happened
        error,         // message is a sentence for the user
        conflict,      // the pull stopped on merge conflicts; files as git printed them
        authRequired,  // the user has to connect (again) to GitHub
        // The pull is done, but the user's uncommitted work, put back after it, changed
        // the same lines as the team: files as git printed them, each holding both versions
        // in the working tree (nothing is left half-merged in the index).
        pulledWithOverlaps,
    };

    static GitOperationResult success(std::string message) {
        return {Kind::success, std::move(message), {}};
    }
    static GitOperationResult error(std::string message) {
        return {Kind::error, std::move(message), {}};
    }
    static GitOperationResult conflict(std::vector<std::string> files) {
        return {Kind::conflict, {}, std::move(files)};
    }
    static GitOperationResult authRequired() { return {Kind::authRequired, {}, {}}; }
    // Every file showing both versions.
    static GitOperationResult pulledWithOverlaps(const std::vector<std::string>& files) {
        std::vector<PulledOverlap> overlaps;
        for (const auto& file : files)
            overlaps.push_back({file, PulledOverlap::Kind::bothVersions});
        return pulledWithOverlaps(std::move(overlaps), {});
    }
    // `backup` is the message of the stash entry that keeps the user's work.
    static GitOperationResult pulledWithOverlaps(std::vector<PulledOverlap> overlaps,
                                                 std::string backup,
                                                 std::string backupCommit = {}) {
        std::vector<std::string> files;
        for (const auto& overlap : overlaps) files.push_back(overlap.path);
        GitOperationResult result{Kind::pulledWithOverlaps, {}, std::move(files)};
        result.overlaps_ = std::move(overlaps);
        result.backup_ = std::move(backup);
        result.backupCommit_ = std::move(backupCommit);
        return result;
    }

    Kind kind() const { return kind_; }
    bool isSuccess() const { return kind_ == Kind::success; }
    // The text of a success or an error; empty for the other kinds.
    const std::string& message() const { return message_; }
    // For a pull done with overlaps, the backup that keeps the user's work as the user finds
    // it in the stash list (its message), when known.
    const std::string& backup() const { return backup_; }
    // The backup's commit, by which git commands reach it whatever is stashed later.
    const std::string& backupCommit() const { return backupCommit_; }
    // How each file of a pull done with overlaps was left; empty for the other kinds.
    const std::vector<PulledOverlap>& overlaps() const { return overlaps_; }
    // The conflicting files of a conflict, the files with both versions of a pull with
    // overlaps; empty for the other kinds.
    const std::vector<std::string>& files() const { return files_; }

  private:
    GitOperationResult(Kind kind, std::string message, std::vector<std::string> files)
        : kind_(kind), message_(std::move(message)), files_(std::move(files)) {}

    Kind kind_;
    std::string message_;
    std::vector<std::string> files_;
    std::vector<PulledOverlap> overlaps_;
    std::string backup_;
    std::string backupCommit_;
};

}  // namespace vantry
