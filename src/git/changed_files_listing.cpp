/*
 * Joins two git outputs into one list: numstat gives the line counts, the porcelain status tells
 * what kind of entry a path is. list runs both, decides whether a failure is real, and hands the
 * text to parse, which works from the two strings alone. What needs the repository or the disk
 * again, such as the count of files inside a new folder, is filled in afterwards on the finished
 * list.
 */
#include "git/changed_files_listing.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "git/git_error_text.h"
#include "git/git_operations.h"
#include "platform/debug_log.h"
#include "platform/git_lists.h"

namespace vantry {

namespace fs = std::filesystem;

namespace {

// Why a listing run failed, as a sentence; none when it did not fail.
std::optional<std::string> failureOf(const GitRunner::Result& run) {
    if (run.succeeded() || run.cancelled) return std::nullopt;
    if (!run.started) return "Git could not be started: " + run.launchError;
    if (run.timedOut) return "Git took too long and was stopped.";
    std::string sentence = GitErrorText::friendlyGitError(run.combinedText());
    // Nothing readable may be left of the output; the exit status then stands in, as in "Git
    // stopped with status 128."
    if (sentence.empty())
        sentence = "Git stopped with status " + std::to_string(run.exitStatus) + ".";
    return sentence;
}

// The files (anything but a folder) at any depth of a folder, links not followed.
std::size_t filesUnder(const fs::path& folder) {
    std::size_t count = 0;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied,
                                          error);
    // A link to a folder counts as one file: is_directory follows it, so is_symlink is asked too.
    // A failed step ends the walk and returns the count so far, 0 for a folder that cannot be
    // opened.
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error))
        if (!walk->is_directory(error) || walk->is_symlink(error)) ++count;
    return count;
}

}  // namespace

ChangedFilesListing ChangedFilesListing::list(const std::string& folder,
                                              const GitRunner::Options& options) {
    const auto numstat = GitRunner::run({"diff", "--numstat", "-z", "HEAD"}, folder, options);
    const auto status = GitRunner::run({"status", "--porcelain=v2", "-z"}, folder, options);
    if (numstat.cancelled || status.cancelled) return {};

    // Status is judged first: if it failed, rev-parse is not run. If only numstat failed,
    // rev-parse tells a failed listing from a repository without commits.
    auto failure = failureOf(status);
    // Without a first commit there is no HEAD to count against: that is no failure.
    if (!failure && !numstat.succeeded() &&
        GitRunner::run({"rev-parse", "--verify", "-q", "HEAD"}, folder, options).succeeded())
        failure = failureOf(numstat);
    if (failure) {
        debugLog("[GitManager] Listing changed files failed: " + *failure);
        return {.files = {}, .failure = std::move(failure)};
    }
    // numstat can still have failed here, but only where HEAD did not verify. With empty counts,
    // parse yields the untracked entries alone.
    const std::string counts = numstat.succeeded() ? numstat.standardOutput : std::string();
    auto files = parse(counts, status.standardOutput);
    if (!files.empty()) {
        const auto both = GitOperations::filesWithBothVersions(folder, options);
        for (auto& file : files)
            file.showsBothVersions = std::find(both.begin(), both.end(), file.path) != both.end();
    }
    for (auto& file : files)
        if (file.isNew && file.isFolder())
            file.filesInside = filesUnder(fs::path(folder) / file.path);
    return {.files = std::move(files), .failure = std::nullopt};
}

std::vector<ChangedFile> ChangedFilesListing::parse(const std::string& numstatOutput,
                                                    const std::string& porcelainV2Output) {
    // A path met twice keeps its last counts.
    std::map<std::string, ChangedFile> byPath;
    for (const auto& row : GitLists::numstatRows(numstatOutput)) {
        byPath[row.path] = ChangedFile{.path = row.path,
                                       .added = GitLists::countOrZero(row.added),
                                       .removed = GitLists::countOrZero(row.removed),
                                       .renamedFrom = row.renamedFrom};
    }

    std::vector<ChangedFile> untracked;
    std::set<std::string> submodules;
    std::set<std::string> added;
    // A path numstat already listed is not added again as untracked, such as a file taken out of
    // the index but still on disk: it keeps its numstat row.
    for (const auto& entry : GitLists::statusEntriesV2(porcelainV2Output)) {
        if (entry.isSubmodule) submodules.insert(entry.path);
        // In porcelain v2, kind 1 is an ordinary change and kind 2 a rename or copy, so "A." and
        // "AM" under kind 1 mean new.
        if (entry.kind == '1' && entry.status.starts_with('A')) added.insert(entry.path);
        // Untracked files have no line counts of their own: each counts as one added line.
        if (entry.kind == '?' && !byPath.contains(entry.path))
            untracked.push_back(
                ChangedFile{.path = entry.path, .added = 1, .removed = 0, .isNew = true});
    }

    std::vector<ChangedFile> files;
    files.reserve(byPath.size() + untracked.size());
    for (auto& [path, file] : byPath) {
        file.isSubmodule = submodules.contains(path);
        file.isNew = added.contains(path) && !file.renamedFrom;
        files.push_back(std::move(file));
    }
    std::set<std::string> seen;
    for (auto& file : untracked)
        if (seen.insert(file.path).second) files.push_back(std::move(file));

    // Paths are unique by now and compare byte by byte: "Zoo.txt" comes before "apple.txt".
    std::stable_sort(files.begin(), files.end(),
                     [](const ChangedFile& a, const ChangedFile& b) { return a.path < b.path; });
    return files;
}

}  // namespace vantry
