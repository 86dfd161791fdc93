#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "git/github_repo.h"
#include "git/github_user.h"

namespace vantry {

class GitHubAuthManager;

// What the start screen's GitHub section shows, from the account's published values and
// the clone flow's.
struct GitHubSectionModel {
    enum class Content { signInButton, loading, error, empty, list };

    // The inputs, read at one moment.
    struct Inputs {
        bool isAuthenticated = false;
        std::optional<GitHubUser> currentUser;
        std::vector<GitHubRepo> repositories;
        bool isLoadingRepos = false;
        std::optional<std::string> reposError;
        std::optional<std::int64_t> cloningRepoId;
        std::optional<std::string> cloneError;

        static Inputs of(const GitHubAuthManager& account,
                         const std::optional<std::int64_t>& cloningRepoId,
                         const std::optional<std::string>& cloneError);
    };

    static constexpr std::size_t visibleLimit = 5;

    Content content = Content::signInButton;
    std::string login;                        // the header, while signed in
    std::optional<std::string> errorText;     // the error block's text
    std::vector<GitHubRepo> visibleRepos;     // the first five, in the account's order
    std::optional<std::string> viewAllLabel;  // "View all (<count>)" for six or more
    bool rowsDisabled = false;                // a clone runs
    std::optional<std::int64_t> cloningRepoId;
    std::optional<std::string> cloneErrorLine;  // under the content, only while signed in

    static GitHubSectionModel from(const Inputs& inputs);
};

}  // namespace vantry
