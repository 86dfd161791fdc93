/*
 * Holds what the changes sheet shows and derives its view, row tests and totals from that state. A
 * load goes from beginLoad to applyLoaded or applyFailed, and both answers lower the loading flag
 * that content() tests first. The selection is a copy of a row, so it outlives the list it came
 * from. The static texts depend on their arguments alone.
 */
#include "git_rules/changes_sheet_state.h"

#include "git_rules/path_text.h"
#include "git_rules/result_text.h"

namespace vantry {

ChangesSheetState::Content ChangesSheetState::content() const {
    // The order matters: beginLoad leaves the old list and failure in place, so a reload after a
    // failure must test loading first. The failure comes before the list because applyFailed
    // empties it, and an empty list alone would read as inSync.
    if (isLoading_) return Content::loading;
    if (failure_) return Content::failed;
    return files_.empty() ? Content::inSync : Content::split;
}

void ChangesSheetState::applyLoaded(std::vector<ChangedFile> files) {
    files_ = std::move(files);
    // Reads files_, since the parameter has been moved from by now.
    if (!selectedFile_ && !files_.empty()) selectedFile_ = files_.front();
    failure_.reset();
    isLoading_ = false;
}

void ChangesSheetState::applyFailed(std::string failure) {
    files_.clear();
    failure_ = std::move(failure);
    isLoading_ = false;
}

void ChangesSheetState::discardSucceeded(const ChangedFile& file) {
    if (selectedFile_ && selectedFile_->id == file.id) selectedFile_.reset();
}

bool ChangesSheetState::isSelected(const ChangedFile& file) const {
    return selectedFile_ && selectedFile_->path == file.path;
}

bool ChangesSheetState::isLastRow(const ChangedFile& file) const {
    // back() is undefined on an empty list, so emptiness is tested first.
    return !files_.empty() && files_.back().id == file.id;
}

int ChangesSheetState::totalAdded() const {
    int total = 0;
    for (const auto& file : files_) total += file.added;
    return total;
}

int ChangesSheetState::totalRemoved() const {
    int total = 0;
    for (const auto& file : files_) total += file.removed;
    return total;
}

std::string ChangesSheetState::fileCountText(std::size_t count) {
    return std::to_string(count) + " files";
}

std::string ChangesSheetState::emptyTitle(int commitsToPush) {
    return commitsToPush > 0 ? "All Changes Committed" : "In Sync";
}

std::string ChangesSheetState::emptyText(int commitsToPush) {
    if (commitsToPush <= 0) return "No changes since last GitHub push.\nYou're all synced up!";
    // Both branches give a std::string, which lets + join them to the literal: 1 gives "1 commit
    // waits", 3 gives "3 commits wait".
    return "No changes since your last commit.\n" +
           (commitsToPush == 1 ? std::string("1 commit waits to be pushed.")
                               : std::to_string(commitsToPush) + " commits wait to be pushed.");
}

std::string ChangesSheetState::discardAlertMessage(const ChangedFile& file) {
    std::string name = fileNameOf(file.path);
    // Tested before isFolder(), so only a new entry gets a trash message.
    if (!file.isNew)
        return "This will permanently discard all changes to " + name + ". This cannot be undone.";
    if (!file.isFolder())
        return "This will move the new file " + name +
               " to the trash, from where you can put it back.";
    name.pop_back();  // the folder's "/"
    return "This will move the new folder " + name + " and the " +
           countedNoun(file.filesInside, "file") +
           " in it to the trash, from where you can put them back.";
}

}  // namespace vantry
