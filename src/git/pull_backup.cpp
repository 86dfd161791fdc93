#include "git/pull_backup.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string_view>

#include "git/git_manager.h"
#include "platform/debug_log.h"
#include "platform/git_lists.h"
#include "platform/text_split.h"

namespace vantry::PullBackup {

namespace {

using Paths = std::vector<std::string>;
using PathSet = std::set<std::string>;

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

GitRunner::Result git(const Paths& arguments, const std::string& folder,
                      const GitRunner::Options& options) {
    return GitManager::runGit(arguments, folder, options);
}

PathSet listed(const Paths& arguments, const std::string& folder,
               const GitRunner::Options& options) {
    const auto paths = GitLists::paths(git(arguments, folder, options).standardOutput);
    return {paths.begin(), paths.end()};
}

// Runs git once for each slice of the paths (after "--"), so that a long list never outgrows
// an argument list; what the runs print, joined.
std::string inSlices(const Paths& lead, const Paths& paths, const std::string& folder,
                     const GitRunner::Options& options) {
    constexpr size_t slice = 200;
    std::string output;
    for (size_t at = 0; at < paths.size(); at += slice) {
        Paths arguments = lead;
        arguments.push_back("--");
        const auto end =
            paths.begin() + static_cast<std::ptrdiff_t>(std::min(at + slice, paths.size()));
        arguments.insert(arguments.end(), paths.begin() + static_cast<std::ptrdiff_t>(at), end);
        output += git(arguments, folder, options).standardOutput;
    }
    return output;
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// One entry of "ls-files -s -z" ("mode sha stage<TAB>path") or "ls-tree -z" ("mode type
// sha<TAB>path"): the mode, the object and the stage (0 for a tree's entry).
struct Entry {
    std::string mode;
    std::string object;
    int stage = 0;
    std::string path;
};

std::vector<Entry> entries(std::string_view output, bool fromTree) {
    std::vector<Entry> list;
    for (const auto& record : GitLists::paths(output)) {
        const auto tab = record.find('\t');
        if (tab == std::string::npos) continue;
        const auto fields = split(std::string_view(record).substr(0, tab), ' ');
        if (fields.size() < 3) continue;
        Entry entry{.mode = std::string(fields[0]),
                    .object = {},
                    .stage = 0,
                    .path = record.substr(tab + 1)};
        if (fromTree) {
            entry.object = std::string(fields[2]);
        } else {
            entry.object = std::string(fields[1]);
            entry.stage = GitLists::countOrZero(fields[2]);
        }
        list.push_back(std::move(entry));
    }
    return list;
}

// Of the files with unstaged changes only, those whose bytes on disk are the index's, read
// without git's filters, with the same executable bit: git reports them changed only because
// a filter (a line-ending rule) reads them differently.
Paths alwaysChangedFiles(const std::vector<GitLists::PathEntry>& status, const std::string& folder,
                         const GitRunner::Options& options) {
    Paths modified;
    for (const auto& entry : status)
        if (entry.status == " M") modified.push_back(entry.path);
    if (modified.empty()) return {};
    std::map<std::string, Entry> indexed;
    for (auto& entry :
         entries(inSlices({"ls-files", "-s", "-z"}, modified, folder, options), false))
        indexed[entry.path] = std::move(entry);
    const std::string hashOutput =
        inSlices({"hash-object", "--no-filters"}, modified, folder, options);
    const auto hashes = nonEmptyLines(hashOutput);
    if (hashes.size() != modified.size()) return {};
    Paths files;
    for (size_t i = 0; i < modified.size(); ++i) {
        const auto found = indexed.find(modified[i]);
        if (found == indexed.end() || found->second.object != hashes[i]) continue;
        const std::string& mode = found->second.mode;
        struct stat info {};
        const auto path = std::filesystem::path(folder) / modified[i];
        if ((mode != "100644" && mode != "100755") || ::lstat(path.c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode) || ((info.st_mode & S_IXUSR) != 0) != (mode == "100755"))
            continue;
        files.push_back(modified[i]);
    }
    return files;
}

// The backup's place in the stash list: the newest entry, unless something was stashed since.
std::optional<std::string> stashEntry(const std::string& folder, const std::string& commit,
                                      const GitRunner::Options& options) {
    const std::string output = git({"stash", "list", "--format=%H"}, folder, options).outputText();
    const auto list = nonEmptyLines(output);
    const auto at = std::find(list.begin(), list.end(), commit);
    if (at == list.end()) return std::nullopt;
    return "stash@{" + std::to_string(at - list.begin()) + "}";
}

// Whether the file holds a line of the markers git writes when stashed work goes back over
// changed lines.
bool holdsBackupMarkers(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto line : split(bytes, '\n'))
        if (isBackupMarker(line, 1)) return true;
    return false;
}

// How each unmerged file came out of putting the backup back over the team's commits: git's
// stage 2 is the team's side ("Updated upstream"), stage 3 the user's ("Stashed changes").
std::vector<PulledOverlap> overlapsOf(const std::string& folder,
                                      const GitRunner::Options& options) {
    std::map<std::string, std::set<int>> stages;
    for (const auto& entry :
         entries(git({"ls-files", "-u", "-z"}, folder, options).standardOutput, false))
        stages[entry.path].insert(entry.stage);
    using Kind = PulledOverlap::Kind;
    std::vector<PulledOverlap> overlaps;
    for (const auto& [path, present] : stages) {
        Kind kind = Kind::bothVersions;
        if (!present.contains(2))
            kind = Kind::deletedByTeam;
        else if (!present.contains(3))
            kind = Kind::backAfterDeletion;
        else if (!holdsBackupMarkers(std::filesystem::path(folder) / path))
            kind = Kind::teamVersionKept;
        overlaps.push_back({path, kind});
    }
    return overlaps;
}

// Sets the index back to the backup's for every path the work changed that the team's
// commits did not touch (staged, partly staged, deleted or new, as it was); a path the team
// did touch gets HEAD's entry (its merged bytes stay in the working tree, unstaged), except
// that a file the user took out of the index while keeping it on disk stays out of it.
void restoreIndex(const std::string& folder, const std::string& commit,
                  const GitRunner::Options& options) {
    const std::string base = commit + "^1";
    const std::string index = commit + "^2";
    const Paths diff = {"diff", "--name-only", "--no-renames", "-z"};
    const auto diffOf = [&](const std::string& from, const std::string& to,
                            const std::string& filter) {
        Paths arguments = diff;
        if (!filter.empty()) arguments.push_back(filter);
        arguments.push_back(from);
        arguments.push_back(to);
        return listed(arguments, folder, options);
    };
    PathSet changed = diffOf(base, index, "");
    changed.merge(diffOf(base, commit, ""));
    const PathSet touched = diffOf(base, "HEAD", "");
    const PathSet removed = diffOf(base, index, "--diff-filter=D");
    const auto keptOnDisk =
        GitLists::paths(inSlices({"ls-tree", "-r", "-z", "--name-only", commit},
                                 Paths(removed.begin(), removed.end()), folder, options));
    const PathSet kept(keptOnDisk.begin(), keptOnDisk.end());

    Paths toHead, toIndex, toRemove;
    for (const auto& path : changed) {
        if (removed.contains(path) && (kept.contains(path) || !touched.contains(path)))
            toRemove.push_back(path);
        else if (touched.contains(path))
            toHead.push_back(path);
        else
            toIndex.push_back(path);
    }
    if (!toHead.empty()) inSlices({"reset", "-q"}, toHead, folder, options);
    if (!toRemove.empty()) inSlices({"update-index", "--force-remove"}, toRemove, folder, options);
    if (toIndex.empty()) return;
    Paths cacheInfo;
    for (const auto& entry :
         entries(inSlices({"ls-tree", "-r", "-z", index}, toIndex, folder, options), true))
        cacheInfo.push_back(entry.mode + "," + entry.object + "," + entry.path);
    constexpr size_t slice = 200;
    for (size_t at = 0; at < cacheInfo.size(); at += slice) {
        Paths arguments = {"update-index", "--add"};
        for (size_t i = at; i < std::min(at + slice, cacheInfo.size()); ++i) {
            arguments.push_back("--cacheinfo");
            arguments.push_back(cacheInfo[i]);
        }
        git(arguments, folder, options);
    }
}

}  // namespace

bool isBackupMarker(std::string_view line, size_t markerSize) {
    for (const auto& [mark, label] : {std::pair{'<', std::string_view(" Updated upstream")},
                                      std::pair{'>', std::string_view(" Stashed changes")}}) {
        const size_t run = std::min(line.find_first_not_of(mark), line.size());
        if (run >= std::max<size_t>(markerSize, 1) && line.substr(run).starts_with(label))
            return true;
    }
    return false;
}

std::string stampedMessage() { return messagePrefix + utcNow(); }

std::variant<Taken, GitRunner::Result> take(const std::string& folder,
                                            const GitRunner::Options& options) {
    const auto status = GitLists::statusEntries(
        git({"status", "--porcelain", "-z", "--untracked-files=no", "--no-renames"}, folder,
            options)
            .standardOutput);
    Taken taken{.commit = {}, .message = stampedMessage(), .alwaysChanged = {}};
    if (status.empty()) return taken;
    taken.alwaysChanged = alwaysChangedFiles(status, folder, options);
    Paths work;
    for (const auto& entry : status)
        if (std::find(taken.alwaysChanged.begin(), taken.alwaysChanged.end(), entry.path) ==
            taken.alwaysChanged.end())
            work.push_back(entry.path);
    if (work.empty()) return taken;

    Paths arguments = {"stash", "push", "-m", taken.message};
    if (!taken.alwaysChanged.empty()) {
        arguments.push_back("--");
        arguments.insert(arguments.end(), work.begin(), work.end());
    }
    auto stash = git(arguments, folder, options);
    if (!stash.succeeded()) return stash;
    // git says "No local changes to save" (and exits 0) when there is nothing to keep.
    if (!contains(stash.combinedText(), "No local changes"))
        taken.commit = std::string(trimmed(
            git({"rev-parse", "-q", "--verify", "refs/stash"}, folder, options).outputText()));
    return taken;
}

PutBack putBack(const std::string& folder, const Taken& backup, const GitRunner::Options& options) {
    using Outcome = PutBack::Outcome;
    const auto entry = stashEntry(folder, backup.commit, options);
    if (!entry) return {.outcome = Outcome::notPutBack};
    // With the index first: staged, partly staged and untracked-by-the-user files come back
    // exactly as they were.
    auto apply = git({"stash", "apply", "--index", *entry}, folder, options);
    if (apply.succeeded()) {
        git({"stash", "drop", "-q", *entry}, folder, options);
        return {};
    }
    debugLog("[GitManager] Backup restore result: " + apply.combinedText());
    if (unmergedFiles(folder, options).empty()) {
        // The index could not go back as it was (the team changed a staged file), so nothing
        // was applied: the files go back without it, and the index is rebuilt path by path.
        apply = git({"stash", "apply", *entry}, folder, options);
        if (apply.succeeded()) {
            restoreIndex(folder, backup.commit, options);
            git({"stash", "drop", "-q", *entry}, folder, options);
            return {};
        }
        debugLog("[GitManager] Backup restore result: " + apply.combinedText());
        if (unmergedFiles(folder, options).empty()) return {.outcome = Outcome::notPutBack};
    }
    auto overlaps = overlapsOf(folder, options);
    restoreIndex(folder, backup.commit, options);
    return {.outcome = Outcome::overlaps, .overlaps = std::move(overlaps)};
}

std::vector<std::string> unmergedFiles(const std::string& folder,
                                       const GitRunner::Options& options) {
    return GitLists::paths(
        git({"diff", "--name-only", "-z", "--diff-filter=U"}, folder, options).standardOutput);
}

}  // namespace vantry::PullBackup
