/*
 * Builds the four sign-in states through the private constructor, so that a user comes only with a
 * connected state and a message only with an error state.
 */
#include "git/github_auth_state.h"

namespace vantry {

GitHubAuthState GitHubAuthState::notConnected() { return GitHubAuthState(Kind::notConnected); }

GitHubAuthState GitHubAuthState::connecting() { return GitHubAuthState(Kind::connecting); }

GitHubAuthState GitHubAuthState::connected(GitHubUser user) {
    GitHubAuthState state(Kind::connected);
    state.user_ = std::move(user);
    return state;
}

GitHubAuthState GitHubAuthState::error(std::string message) {
    GitHubAuthState state(Kind::error);
    state.message_ = std::move(message);
    return state;
}

}  // namespace vantry
