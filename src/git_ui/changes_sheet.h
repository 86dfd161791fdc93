#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "git/changed_files_listing.h"
#include "git/git_operation_result.h"
#include "git_rules/changes_sheet_state.h"
#include "git_ui/file_list_row.h"
#include "git_ui/git_sheet.h"
#include "widgets/scrolled_list.h"

namespace vantry {

class AppState;
class GitDiffTracker;
class GitManager;
class UnifiedDiffView;

// The changes sheet: the project's uncommitted changes file by file, a file list on the
// left with line counts, the selected file's unified diff on the right, and a discard of
// one file's changes after a confirmation. It reads the project's git manager at every load
// and every discard, and its diff tracker whenever the diff pane is built, so a sheet left
// open over a project that closes only finds them gone.
class ChangesSheet : public GitSheet {
  public:
    // Where the sheet finds the open project's git objects (none without one).
    struct Sources {
        std::function<std::shared_ptr<GitManager>()> gitManager;
        std::function<std::shared_ptr<GitDiffTracker>()> gitDiffTracker;
    };
    // The open project's, read from the application state each time (which outlives every
    // window).
    static Sources sourcesOf(const AppState& appState);

    ChangesSheet(Gtk::Window* parent, Sources sources);
    ~ChangesSheet() override;

    // The refresh button; also what the sheet does when it is first shown.
    void loadChanges();
    // A row's click.
    void select(const ChangedFile& file);
    // A row's discard button: asks "Discard Changes?" about the file.
    void requestDiscard(const ChangedFile& file);

    // For tests.
    const ChangesSheetState& state() const { return state_; }
    ScrolledList<FileListRow>& fileList() { return *fileList_; }
    // The diff pane's view; none while no file is selected or the list is not shown.
    UnifiedDiffView* diffView() { return diffView_; }
    Gtk::Button& refreshButton() { return *refreshButton_; }
    Gtk::Button& closeButton() { return *closeButton_; }
    // The close button of the views without the file list.
    Gtk::Button& cornerCloseButton() { return *cornerClose_; }
    Gtk::Label& fileCountLabel() { return *fileCount_; }
    Gtk::Label& totalAddedLabel() { return *totalAdded_; }
    Gtk::Label& totalRemovedLabel() { return *totalRemoved_; }
    Gtk::Label& selectedPathLabel() { return *selectedPath_; }
    Gtk::Label& emptyTitleLabel() { return *emptyTitle_; }
    Gtk::Label& emptyTextLabel() { return *emptyText_; }
    Gtk::Label& failureLabel() { return *failure_; }
    Gtk::Paned& splitView() { return *splitView_; }

  private:
    void applyLoadedChanges(ChangedFilesListing listing);
    // Says in the sheet's alert that a discard failed, and why.
    void showDiscardFailure(const std::string& message);
    void confirmDiscard();
    void discardFile(const ChangedFile& file);
    void handleDiscardResult(const GitOperationResult& result, const ChangedFile& file);

    Gtk::Widget* makeLoadingView();
    Gtk::Widget* makeFailedView();
    Gtk::Widget* makeInSyncView();
    Gtk::Widget* makeSplitView();
    Gtk::Widget* makeFileList();
    Gtk::Widget* makeDiffPane();
    // Shows the state: the content, the list header and the diff pane.
    void render();
    void renderDiffPane();
    // Tab brings the keyboard to the selected file's row.
    void followSelectionWithKeyboard();
    // Gives the keyboard to the row once it is shown, leaving the selection as it is.
    void focusRowWhenShown(std::size_t index);
    // A fresh diff view, as for a newly built pane.
    void rebuildDiffView();

    Sources sources_;
    ChangesSheetState state_;

    Gtk::Stack content_;
    Gtk::Label* failure_ = nullptr;
    Gtk::Label* emptyTitle_ = nullptr;
    Gtk::Label* emptyText_ = nullptr;
    // Commits made and not yet pushed, as the git manager knew at the last load.
    int commitsToPush_ = 0;
    Gtk::Paned* splitView_ = nullptr;
    Gtk::Label* fileCount_ = nullptr;
    Gtk::Label* totalAdded_ = nullptr;
    Gtk::Label* totalRemoved_ = nullptr;
    Gtk::Button* refreshButton_ = nullptr;
    Gtk::Button* closeButton_ = nullptr;
    Gtk::Button* cornerClose_ = nullptr;
    ScrolledList<FileListRow>* fileList_ = nullptr;
    Gtk::Stack* diffPane_ = nullptr;
    Gtk::Widget* placeholder_ = nullptr;
    Gtk::Box* selectedPane_ = nullptr;
    Gtk::Label* selectedPath_ = nullptr;
    Gtk::Label* selectedAdded_ = nullptr;
    Gtk::Label* selectedRemoved_ = nullptr;
    Gtk::Box* diffHolder_ = nullptr;
    UnifiedDiffView* diffView_ = nullptr;
    // After a discard, the row the keyboard goes to once the list is loaded again: the
    // discarded row's place, which the next row takes (the previous one at the end).
    std::optional<std::size_t> keyboardRowAfterReload_;
    // The keyboard is being placed, not moved by the user: the selection stays.
    bool placingKeyboard_ = false;
};

}  // namespace vantry
