#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tracking/session_change.h"

namespace vantry {

// The changes sheet's own state and its rules, without widgets: the loaded list, which
// file's diff is shown, and which file a discard asks about.
//
// Rows are compared by path for the highlight but by id when a discard clears the
// selection: every load makes new ids, so a selection made before a refresh survives the
// discard of the same path.
class ChangesSheetState {
  public:
    // failed: the files could not be listed (failure() says why), which is not "In Sync".
    enum class Content { loading, failed, inSync, split };

    Content content() const;
    bool isLoading() const { return isLoading_; }
    const std::vector<ChangedFile>& files() const { return files_; }
    const std::optional<ChangedFile>& selectedFile() const { return selectedFile_; }
    const std::optional<ChangedFile>& fileToDiscard() const { return fileToDiscard_; }
    const std::optional<std::string>& failure() const { return failure_; }

    // A load has started: the loading view shows until its answer arrives.
    void beginLoad() { isLoading_ = true; }
    // The answer: the list replaces the last one; the first file is selected when nothing
    // is, and a selection already made stays, even when the list no longer holds it.
    void applyLoaded(std::vector<ChangedFile> files);
    // The answer was a failure: the list empties and the failure shows until the next load
    // answers. The selection stays, as it does across any load.
    void applyFailed(std::string failure);
    void select(const ChangedFile& file) { selectedFile_ = file; }
    // A row asked to discard its file; kept until the next request.
    void requestDiscard(const ChangedFile& file) { fileToDiscard_ = file; }
    // The file's changes are gone: the selection is cleared when it is that same row.
    void discardSucceeded(const ChangedFile& file);

    bool isSelected(const ChangedFile& file) const;
    bool isLastRow(const ChangedFile& file) const;
    int totalAdded() const;
    int totalRemoved() const;

    // The list header's count: the number, then " files" whatever the number.
    static std::string fileCountText(std::size_t count);
    // The discard alert's message, naming the file without its folder: a changed file's
    // changes are gone for good, a new file or folder (with the count of its files) goes to
    // the trash.
    static std::string discardAlertMessage(const ChangedFile& file);

    // The empty state: "In Sync" with its two lines, or, with commits not yet pushed, how
    // many wait.
    static std::string emptyTitle(int commitsToPush);
    static std::string emptyText(int commitsToPush);

  private:
    std::vector<ChangedFile> files_;
    std::optional<ChangedFile> selectedFile_;
    std::optional<ChangedFile> fileToDiscard_;
    std::optional<std::string> failure_;
    bool isLoading_ = true;
};

}  // namespace vantry
