/*
 * Decodes the owner part of a repository record. The empty login used when the member cannot be
 * read never reaches the caller, because the check of the reader then returns nullopt with its
 * error.
 */
#include "git/github_repo_owner.h"

#include "git/json_record_reader.h"

namespace vantry {

std::optional<GitHubRepoOwner> GitHubRepoOwner::fromJson(const nlohmann::json& json,
                                                         const std::string& what,
                                                         std::string* error) {
    JsonRecordReader reader(json, what);
    GitHubRepoOwner owner;
    owner.login = reader.requiredString("login").value_or("");
    owner.avatarUrl = reader.optionalString("avatar_url");
    if (reader.failed()) {
        if (error) *error = reader.error();
        return std::nullopt;
    }
    return owner;
}

}  // namespace vantry
