/*
 * Turns GitHub's JSON into repository records, either one or a whole list. Both entry points use
 * decode, which reads the members through a JsonRecordReader, leaves the nested owner to
 * GitHubRepoOwner and gives up the record on a fault.
 */
#include "git/github_repo.h"

#include "git/json_record_reader.h"

namespace vantry {

namespace {

std::optional<GitHubRepo> decode(const nlohmann::json& json, const std::string& what,
                                 std::string* error) {
    JsonRecordReader reader(json, what);
    GitHubRepo repo;
    // In GitHub's documented order of the members, so the first fault found is the one
    // reported.
    repo.id = reader.requiredInt64("id").value_or(0);
    repo.name = reader.requiredString("name").value_or("");
    repo.description = reader.optionalString("description");
    const nlohmann::json* owner = reader.requiredObject("owner");
    // Skipped once an earlier member has failed; otherwise a faulty owner would return first and
    // hide that earlier error.
    if (owner && !reader.failed()) {
        std::string ownerError;
        auto decoded = GitHubRepoOwner::fromJson(*owner, what + " owner", &ownerError);
        if (!decoded) {
            if (error) *error = ownerError;
            return std::nullopt;
        }
        repo.owner = std::move(*decoded);
    }
    repo.fullName = reader.requiredString("full_name").value_or("");
    repo.cloneUrl = reader.requiredString("clone_url").value_or("");
    repo.isPrivate = reader.requiredBool("private").value_or(false);
    repo.updatedAt = reader.requiredString("updated_at").value_or("");
    if (reader.failed()) {
        if (error) *error = reader.error();
        return std::nullopt;
    }
    return repo;
}

}  // namespace

std::optional<GitHubRepo> GitHubRepo::fromJson(const nlohmann::json& json, std::string* error) {
    return decode(json, "the repository", error);
}

std::optional<std::vector<GitHubRepo>> GitHubRepo::listFromJson(const nlohmann::json& json,
                                                                std::string* error) {
    if (!json.is_array()) {
        if (error) *error = "the answer is " + JsonRecordReader::typeOf(json) + ", not a list";
        return std::nullopt;
    }
    std::vector<GitHubRepo> repos;
    repos.reserve(json.size());
    for (size_t i = 0; i < json.size(); ++i) {
        // Counted from 1 for the reader of the log: a fault at index 0 is reported for "repository
        // 1", one in its owner for "repository 1 owner".
        auto repo = decode(json[i], "repository " + std::to_string(i + 1), error);
        if (!repo) return std::nullopt;
        repos.push_back(std::move(*repo));
    }
    return repos;
}

}  // namespace vantry
