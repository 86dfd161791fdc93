#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vantry {

// The signed-in GitHub user, as GitHub's /user answers.
struct GitHubUser {
    std::int64_t id = 0;                   // "id", required
    std::string login;                     // "login", required
    std::optional<std::string> name;       // "name"
    std::optional<std::string> avatarUrl;  // "avatar_url"

    // Strict decoding: a required member missing, null or of another type, or an optional
    // member of another type, fails with the reason in error.
    static std::optional<GitHubUser> fromJson(const nlohmann::json& json,
                                              std::string* error = nullptr);
};

}  // namespace vantry
