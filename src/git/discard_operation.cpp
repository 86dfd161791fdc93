#include "git/discard_operation.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "git/git_manager.h"
#include "platform/debug_log.h"
#include "platform/desktop_trash.h"
#include "platform/git_lists.h"

namespace vantry::DiscardOperation {

namespace fs = std::filesystem;

namespace {

GitOperationOutcome failed(std::string message) {
    return {.result = GitOperationResult::error(std::move(message))};
}

GitOperationOutcome discarded() {
    return {.result = GitOperationResult::success("Changes discarded"),
            .clearsChangedFiles = true,
            .refreshesStatus = true};
}

// What git says of the path now; none when it has nothing to say (or could not say it).
std::optional<GitLists::StatusEntryV2> statusOf(const std::string& folder, const std::string& path,
                                                const GitRunner::Options& options) {
    const auto run =
        GitManager::runGit({"status", "--porcelain=v2", "-z", "--", path}, folder, options);
    if (!run.succeeded()) return std::nullopt;
    for (auto& entry : GitLists::statusEntriesV2(run.standardOutput))
        if (entry.path == path) return entry;
    return std::nullopt;
}

// The entry's last name, a folder's with its "/" ("components/").
std::string nameOf(const std::string& path) {
    const bool isFolder = path.ends_with('/');
    const std::string_view bare(path.data(), path.size() - (isFolder ? 1 : 0));
    const auto slash = bare.rfind('/');
    return std::string(slash == std::string_view::npos ? bare : bare.substr(slash + 1)) +
           (isFolder ? "/" : "");
}

// Moves a new entry to the trash; the sentence of the failure when it stays.
std::optional<std::string> trash(const std::string& folder, const std::string& path) {
    const auto outcome = DesktopTrash::moveToTrash(folder, path);
    if (outcome.moved) return std::nullopt;
    debugLog("[GitManager] Could not move " + path + " to the trash: " + outcome.reason);
    return "Could not move " + nameOf(path) + " to the trash (" + outcome.reason +
           "), so it was kept.";
}

bool succeeds(const std::vector<std::string>& arguments, const std::string& folder,
              const GitRunner::Options& options) {
    return GitManager::runGit(arguments, folder, options).succeeded();
}

}  // namespace

GitOperationOutcome discard(const std::string& folder, const ChangedFile& file,
                            const GitRunner::Options& options,
                            const GitOperations::StillWanted& stillWanted) {
    if (!stillWanted()) return failed(couldNotDiscard);
    const auto status = statusOf(folder, file.path, options);
    if (file.isSubmodule || (status && status->isSubmodule))
        return failed(nameOf(file.path) +
                      " is a submodule: its changes are made inside it and cannot be discarded "
                      "here.");

    if (status && status->kind == '?') {
        if (auto failure = trash(folder, file.path)) return failed(std::move(*failure));
        return discarded();
    }
    // Added to the index but not in the last commit: a new file as well, whether it came
    // by itself or as the new name of a rename. (A list read before the rename was
    // committed does not make a committed file new.)
    if (status && status->status.starts_with('A')) {
        std::error_code error;
        const bool onDisk = fs::exists(fs::symlink_status(fs::path(folder) / file.path, error));
        if (onDisk)
            if (auto failure = trash(folder, file.path)) return failed(std::move(*failure));
        if (!succeeds({"rm", "--cached", "-q", "--ignore-unmatch", "--", file.path}, folder,
                      options))
            return failed(couldNotDiscard);
        if (file.renamedFrom &&
            !succeeds({"checkout", "HEAD", "--", *file.renamedFrom}, folder, options))
            return failed(couldNotDiscard);
        return discarded();
    }
    // A changed file, or one git has nothing to say about: a path HEAD does not know fails.
    if (!succeeds({"checkout", "HEAD", "--", file.path}, folder, options))
        return failed(couldNotDiscard);
    return discarded();
}

}  // namespace vantry::DiscardOperation
