#pragma once

#include <optional>
#include <string>

#include "git/github_user.h"

namespace vantry {

// Where the GitHub sign-in stands, as the git sheets show it. A value; deliberately without
// equality (two connected states may carry different users).
class GitHubAuthState {
  public:
    enum class Kind {
        notConnected,  // no usable token
        connecting,    // a browser sign-in is under way
        connected,     // GitHub accepted the token; carries the user
        error,         // the last sign-in attempt failed; carries a sentence for the user
    };

    static GitHubAuthState notConnected();
    static GitHubAuthState connecting();
    static GitHubAuthState connected(GitHubUser user);
    static GitHubAuthState error(std::string message);

    Kind kind() const { return kind_; }
    // The user of a connected state; null otherwise.
    const GitHubUser* user() const { return user_ ? &*user_ : nullptr; }
    // The sentence of an error state; empty otherwise.
    const std::string& message() const { return message_; }

  private:
    explicit GitHubAuthState(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::optional<GitHubUser> user_;
    std::string message_;
};

}  // namespace vantry
