#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "git_ui/commit_file_row.h"
#include "git_ui/git_sheet.h"
#include "tracking/session_change.h"
#include "widgets/scrolled_list.h"

namespace vantry {

class GitCancellation;
class GitManager;
class GitOperationResult;

// Records all current changes of the project as one commit, with a message the user types
// or picks from up to three suggestions, and, unless "Push to GitHub after commit" is
// turned off, pushes it. It lists the changed files with their line counts. A success
// closes the sheet; any failure keeps it open, with the message and the settings as they
// were, shows git's refusal in its "Error" alert and lists the changes anew (a commit may
// have been made before the push failed). The message goes to git exactly as typed: a
// message of blanks only is git's to refuse. Closing the sheet while it commits ends the
// commit's git (a hook that never ends included); a push already under way goes on.
class CommitSheet : public GitSheet {
  public:
    CommitSheet(Gtk::Window* parent, std::shared_ptr<GitManager> gitManager);
    ~CommitSheet() override;

    std::string commitMessage() const;
    bool isCommitting() const { return isCommitting_; }
    bool isLoadingChanges() const { return isLoadingChanges_; }
    const std::vector<ChangedFile>& changedFiles() const { return localChangedFiles_; }
    const std::vector<std::string>& suggestions() const { return suggestions_; }

    // The parts, for tests.
    Gtk::Label& subtitle() { return *subtitle_; }
    Gtk::TextView& messageEditor() { return editor_; }
    Gtk::CheckButton& pushToggle() { return pushToggle_; }
    Gtk::Button& commitButton() { return *commitButton_; }
    Gtk::Label& commitButtonTitle() { return *commitTitle_; }
    Gtk::Button& cancelButton() { return *cancel_; }
    Gtk::Button& closeButton() { return *close_; }
    Gtk::Widget& loadingView() { return *loading_; }
    Gtk::Widget& emptyView() { return *empty_; }
    ScrolledList<CommitFileRow>& fileList() { return fileList_; }
    // The suggestion chips, in order.
    std::vector<Gtk::Button*> suggestionChips() const;

  private:
    Gtk::Widget* buildHeader();
    Gtk::Widget* buildFileList();
    Gtk::Widget* buildMessageArea();
    Gtk::Widget* buildBottomBar();

    void loadChangedFiles();
    void showSuggestions();
    void applySuggestion(const std::string& suggestion);
    void performCommit();
    void handleCommitResult(const GitOperationResult& result);
    // Ends the git of a commit still running.
    void stopCommit();
    // Shows the current state.
    void update();

    std::shared_ptr<GitManager> gitManager_;
    // Ends the git of the commit this sheet started when the sheet closes.
    std::shared_ptr<GitCancellation> commitCancellation_;
    bool isCommitting_ = false;
    bool isLoadingChanges_ = true;
    std::vector<ChangedFile> localChangedFiles_;
    std::vector<std::string> suggestions_;

    Gtk::Label* subtitle_ = nullptr;
    Gtk::Button* close_ = nullptr;
    Gtk::Widget* loading_ = nullptr;
    Gtk::Widget* empty_ = nullptr;
    ScrolledList<CommitFileRow> fileList_;
    Gtk::TextView editor_;
    Gtk::Box* chips_ = nullptr;
    Gtk::CheckButton pushToggle_;
    Gtk::Button* cancel_ = nullptr;
    Gtk::Button* commitButton_ = nullptr;
    Gtk::Box* commitLabel_ = nullptr;
    Gtk::Spinner* commitSpinner_ = nullptr;
    Gtk::Image* commitSymbol_ = nullptr;
    Gtk::Label* commitTitle_ = nullptr;
};

}  // namespace vantry
