#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vantry {

// The owner of a GitHub repository.
struct GitHubRepoOwner {
    std::string login;                     // "login", required
    std::optional<std::string> avatarUrl;  // "avatar_url"

    // Strict decoding, as GitHubUser's; what names the record in the failure text.
    static std::optional<GitHubRepoOwner> fromJson(const nlohmann::json& json,
                                                   const std::string& what,
                                                   std::string* error = nullptr);
};

}  // namespace vantry
