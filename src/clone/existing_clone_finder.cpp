/*
 * Walks the recent projects in the order given and returns the first that matches, so the caller's
 * order decides which copy wins. The cheap name and folder tests come before readOrigin, which is
 * called only for projects that pass both.
 */
#include "clone/existing_clone_finder.h"

#include <glib.h>

#include <filesystem>

#include "git/github_repo.h"
#include "platform/git_runner.h"
#include "storage/recent_projects.h"

namespace vantry::ExistingCloneFinder {

namespace {

std::string lowerCased(const std::string& text) {
    // g_utf8_strdown needs valid UTF-8, and a stored name may hold other bytes.
    const std::string valid = GitRunner::lossyUtf8(text);
    gchar* lower = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
    std::string result(lower);
    g_free(lower);
    return result;
}

}  // namespace

std::optional<std::string> findExistingClone(const GitHubRepo& repo,
                                             const std::vector<RecentProject>& recentProjects,
                                             const OriginReader& readOrigin) {
    const std::string wantedName = lowerCased(repo.name);
    for (const auto& project : recentProjects) {
        if (lowerCased(project.name) != wantedName) continue;
        std::error_code error;
        // With the error code nothing is thrown; a folder that cannot be examined is skipped.
        if (!std::filesystem::exists(project.path, error)) continue;
        const auto origin = readOrigin(project.path);
        // A copy whose origin cannot be read still counts: the user named it after the
        // repository and may want it back.
        if (!origin) return project.path;
        if (origin->find(repo.fullName) != std::string::npos) return project.path;
        // The name alone is enough: for "one/demo", an origin ending in "two/demo.git" matches
        // here.
        if (origin->find(repo.name) != std::string::npos) return project.path;
    }
    return std::nullopt;
}

}  // namespace vantry::ExistingCloneFinder
