#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "git/github_repo_owner.h"

namespace vantry {

// One of the user's GitHub repositories, as /user/repos lists them; identified by id.
struct GitHubRepo {
    std::int64_t id = 0;                     // "id"
    std::string name;                        // "name"
    std::string fullName;                    // "full_name"
    std::optional<std::string> description;  // "description", the only optional member
    std::string cloneUrl;                    // "clone_url": where git clones it from
    bool isPrivate = false;                  // "private"
    std::string updatedAt;                   // "updated_at", as GitHub sends it, never parsed
    GitHubRepoOwner owner;                   // "owner"

    // Strict decoding, as GitHubUser's.
    static std::optional<GitHubRepo> fromJson(const nlohmann::json& json,
                                              std::string* error = nullptr);

    // A JSON array of repositories, in its order; one bad record fails the whole list.
    static std::optional<std::vector<GitHubRepo>> listFromJson(const nlohmann::json& json,
                                                               std::string* error = nullptr);
};

}  // namespace vantry
