#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vantry {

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
    static GitOperationResult pulledWithOverlaps(std::vector<std::string> files) {
        return {Kind::pulledWithOverlaps, {}, std::move(files)};
    }

    Kind kind() const { return kind_; }
    bool isSuccess() const { return kind_ == Kind::success; }
    // The text of a success or an error; empty for the other kinds.
    const std::string& message() const { return message_; }
    // The conflicting files of a conflict, the files with both versions of a pull with
    // overlaps; empty for the other kinds.
    const std::vector<std::string>& files() const { return files_; }

  private:
    GitOperationResult(Kind kind, std::string message, std::vector<std::string> files)
        : kind_(kind), message_(std::move(message)), files_(std::move(files)) {}

    Kind kind_;
    std::string message_;
    std::vector<std::string> files_;
};

}  // namespace vantry
