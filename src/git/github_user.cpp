/*
 * Decodes a user by reading each field through one JsonRecordReader and testing for failure once,
 * after the last read.
 */
#include "git/github_user.h"

#include "git/json_record_reader.h"

namespace vantry {

std::optional<GitHubUser> GitHubUser::fromJson(const nlohmann::json& json, std::string* error) {
    JsonRecordReader reader(json, "the user");
    GitHubUser user;
    // The fallbacks 0 and "" never reach the caller, since a failed required read ends in nullopt
    // below.
    user.id = reader.requiredInt64("id").value_or(0);
    user.login = reader.requiredString("login").value_or("");
    user.name = reader.optionalString("name");
    user.avatarUrl = reader.optionalString("avatar_url");
    if (reader.failed()) {
        if (error) *error = reader.error();
        return std::nullopt;
    }
    return user;
}

}  // namespace vantry
