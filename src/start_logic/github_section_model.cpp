/*
 * Decides what the GitHub section shows. Inputs::of() copies the account's and clone flow's values
 * into one snapshot, and from() derives the model from that snapshot alone, so the same inputs
 * give the same model.
 */
#include "start_logic/github_section_model.h"

#include <algorithm>

#include "git/github_auth_manager.h"

namespace vantry {

GitHubSectionModel::Inputs GitHubSectionModel::Inputs::of(
    const GitHubAuthManager& account, const std::optional<std::int64_t>& cloningRepoId,
    const std::optional<std::string>& cloneError) {
    // Aggregate initialization: the values must stay in the order of the fields of Inputs.
    return {account.isAuthenticated(),
            account.currentUser(),
            account.repositories(),
            account.isLoadingRepos(),
            account.reposError(),
            cloningRepoId,
            cloneError};
}

GitHubSectionModel GitHubSectionModel::from(const Inputs& inputs) {
    // The defaults are the signed-out model: the sign-in button, no rows and no clone error, even
    // if the inputs carry one.
    GitHubSectionModel model;
    // Both are needed: a user without the flag (or the reverse) is not signed in yet.
    if (!inputs.isAuthenticated || !inputs.currentUser) return model;

    model.login = inputs.currentUser->login;
    model.cloneErrorLine = inputs.cloneError;
    model.rowsDisabled = inputs.cloningRepoId.has_value();
    model.cloningRepoId = inputs.cloningRepoId;
    // The order matters: loading hides an earlier error and any repositories already held, and an
    // error hides the list.
    if (inputs.isLoadingRepos) {
        model.content = Content::loading;
    } else if (inputs.reposError) {
        model.content = Content::error;
        model.errorText = inputs.reposError;
    } else if (inputs.repositories.empty()) {
        model.content = Content::empty;
    } else {
        model.content = Content::list;
        const auto& all = inputs.repositories;
        // The minimum keeps the end iterator within the list: three repositories give three rows,
        // eight give five and "View all (8)". Exactly five give no label.
        model.visibleRepos.assign(all.begin(), all.begin() + std::min(all.size(), visibleLimit));
        if (all.size() > visibleLimit)
            model.viewAllLabel = "View all (" + std::to_string(all.size()) + ")";
    }
    return model;
}

}  // namespace vantry
