/*
 * Checks what GitHub's answer may pass on to a folder name and to git's command line, and builds
 * the sentences and panel request of a clone. The functions keep no state; only somethingExistsAt
 * looks at the disk.
 */
#include "clone/clone_rules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "git/github_repo.h"
#include "platform/url_parts.h"

namespace vantry::CloneRules {

namespace {

std::string lowerCased(std::string text) {
    // Taken as unsigned char because std::tolower is undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

bool isPlainRepositoryName(const std::string& name) {
    // ".git" (in any case, as some file systems compare names) would become the parent's
    // own repository folder.
    if (name.empty() || name == "." || name == ".." || lowerCased(name) == ".git") return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '-';
    });
}

bool isAcceptedCloneUrl(const std::string& url, bool allowFileUrls) {
    // No blanks or control characters: git would read them, a person would not see them.
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; }))
        return false;
    const UrlParts parts = UrlParts::split(url);
    if (!parts.hasAuthority) return false;
    const std::string scheme = lowerCased(parts.scheme);
    if (scheme == "https") return !parts.host.empty();
    return allowFileUrls && scheme == "file";
}

FolderRequest cloneLocationRequest(const GitHubRepo& repo) {
    return {"Choose where to clone '" + repo.name + "'", "Clone Here", true};
}

std::string alreadyExistsText(const std::string& name) {
    return "Folder '" + name + "' already exists at this location";
}

std::string launchFailedText(const std::string& reason) { return "Clone failed: " + reason; }

bool somethingExistsAt(const std::string& path) {
    std::error_code error;
    // symlink_status looks at the link itself, not its target. An error also gives false, so false
    // does not prove the path is free.
    const auto status = std::filesystem::symlink_status(path, error);
    return !error && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace vantry::CloneRules
