#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "git_ui/sheet_alert.h"
#include "git_ui/sheet_slot.h"
#include "tracking/session_change.h"
#include "widgets/view_lifetime.h"

namespace vantry {

class AppState;
class GitHubAuthManager;
class GitManager;
class GitOperationResult;

// The compact git control of the canvas toolbar. Signed in to GitHub it shows a pill with
// the branch, a status dot and the number of changed files (which opens the changes
// sheet), a "Commit" button while there are uncommitted changes, and a sync button while
// the repository has an origin; signed out, one "GitHub" button that opens the connect
// sheet. It presents the git sheets and an "Error" alert, and itself starts only a push
// and the listing of changed files. Main thread only.
class GitStatusCompact : public Gtk::Box {
  public:
    // The account and the application state are the ones the whole window shares; the
    // application state (for the changes sheet) may be absent in tests.
    GitStatusCompact(std::shared_ptr<GitManager> gitManager, GitHubAuthManager& gitHubAuth,
                     AppState* appState);
    ~GitStatusCompact() override;
    GitStatusCompact(const GitStatusCompact&) = delete;
    GitStatusCompact& operator=(const GitStatusCompact&) = delete;

    const std::shared_ptr<GitManager>& gitManager() const { return gitManager_; }
    int changeCount() const { return changeCount_; }

    // The parts and the presented sheets, for tests.
    Gtk::Box& connectedControls() { return connected_; }
    Gtk::Button& branchPill() { return *branchPill_; }
    Gtk::Label& branchLabel() { return *branchLabel_; }
    Gtk::Image& branchSymbol() { return *branchSymbol_; }
    Gtk::Widget& statusDot() { return *statusDot_; }
    Gtk::Label& badge() { return *badge_; }
    Gtk::Button& commitButton() { return *commitButton_; }
    Gtk::Button& syncButton() { return *syncButton_; }
    Gtk::Image& syncSymbol() { return *syncSymbol_; }
    Gtk::Button& connectButton() { return *connectButton_; }
    GitSheet* connectSheet() const { return connectSheet_.sheet(); }
    GitSheet* commitSheet() const { return commitSheet_.sheet(); }
    GitSheet* changesSheet() const { return changesSheet_.sheet(); }
    GitSheet* pullPreviewSheet() const { return pullPreviewSheet_.sheet(); }
    SheetAlert& errorAlert() { return errorAlert_; }

  private:
    void buildConnectedControls();
    void buildConnectButton();
    // Shows the current published state of the manager and the account.
    void update();

    void refreshChangeCount();
    void updateChangeCount(const std::vector<ChangedFile>& files);
    void handleSyncTap();
    void handleSyncResult(const GitOperationResult& result);
    void showError(const std::string& message, const std::vector<std::string>& listed = {});

    void openConnectSheet();
    void openCommitSheet();
    void openChangesSheet();
    void openPullPreview();
    // The window the sheets and the alert belong to.
    Gtk::Window* window();

    std::shared_ptr<GitManager> gitManager_;
    GitHubAuthManager& gitHubAuth_;
    AppState* appState_;
    int changeCount_ = 0;
    // The last value of the manager's uncommitted flag the control saw while signed in.
    bool lastUncommitted_ = false;

    Gtk::Box connected_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Button* branchPill_ = nullptr;
    Gtk::Label* branchLabel_ = nullptr;
    Gtk::Image* branchSymbol_ = nullptr;
    Gtk::Widget* statusDot_ = nullptr;
    Gtk::Label* badge_ = nullptr;
    Gtk::Button* commitButton_ = nullptr;
    Gtk::Button* syncButton_ = nullptr;
    Gtk::Box* syncLabel_ = nullptr;
    Gtk::Image* syncSymbol_ = nullptr;
    Gtk::Spinner* syncSpinner_ = nullptr;
    Gtk::Button* connectButton_ = nullptr;

    SheetSlot connectSheet_;
    SheetSlot commitSheet_;
    SheetSlot changesSheet_;
    SheetSlot pullPreviewSheet_;
    SheetAlert errorAlert_;

    sigc::connection managerChanged_;
    sigc::connection accountChanged_;
    // Last: goes first, so no completion reaches a half-destroyed control.
    ViewLifetime lifetime_;
};

}  // namespace vantry
