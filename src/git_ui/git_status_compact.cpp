/*
 * Builds the signed-in controls and the "GitHub" button once, then keeps both up to date by
 * rereading the manager and the account in update(). Signals from those two objects call update(),
 * and so does the answer to a change count, which arrives later through updateChangeCount().
 * Clicks present a sheet through its slot, start a push or ask for a recount. Completions handed
 * to the manager are wrapped by lifetime_, because git work can finish after the control is gone.
 */
#include "git_ui/git_status_compact.h"

#include "git/git_manager.h"
#include "git/github_auth_manager.h"
#include "git_rules/alert_files.h"
#include "git_rules/git_status_rules.h"
#include "git_rules/symbol_icons.h"
#include "git_ui/changes_sheet.h"
#include "git_ui/commit_sheet.h"
#include "git_ui/git_connect_sheet.h"
#include "git_ui/git_widgets.h"
#include "git_ui/pull_preview_sheet.h"
#include "widgets/accessible_name.h"
#include "widgets/widget_style.h"

namespace vantry {

namespace {

// The colours whose classes update() takes off the dot before it adds the current one. A colour
// that statusColor() can return has to be listed here, or its class would stay on the dot beside
// the next one.
constexpr SystemColor dotColors[] = {SystemColor::red, SystemColor::green, SystemColor::orange,
                                     SystemColor::gray};

// The changes sheet, presented by the pill; it reads the project's git objects from the
// application state. Without one (a control made on its own) the tap presents nothing.
std::unique_ptr<GitSheet> makeChangesSheet(Gtk::Window* parent, AppState* appState) {
    if (!appState) return nullptr;
    return std::make_unique<ChangesSheet>(parent, ChangesSheet::sourcesOf(*appState));
}

}  // namespace

GitStatusCompact::GitStatusCompact(std::shared_ptr<GitManager> gitManager,
                                   GitHubAuthManager& gitHubAuth, AppState* appState)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0),
      gitManager_(std::move(gitManager)),
      gitHubAuth_(gitHubAuth),
      appState_(appState) {
    add_css_class("vantry-git-status");
    set_valign(Gtk::Align::CENTER);
    // Both build steps come before the appends and before update(), which dereference the widget
    // pointers these steps fill.
    buildConnectedControls();
    buildConnectButton();
    append(connected_);
    append(*connectButton_);

    // The signed-in controls count the changed files each time they appear.
    connected_.signal_map().connect([this] {
        // Stored before the count is asked for, so that the update() run by the answer finds the
        // flag unchanged and does not ask again. It also covers changes made while the controls
        // were hidden, when update() leaves the stored flag alone.
        lastUncommitted_ = gitManager_->hasUncommittedChanges();
        refreshChangeCount();
    });
    // The lambdas hold a plain this, so the connections are kept for the destructor to cut.
    managerChanged_ = gitManager_->signalChanged().connect([this] { update(); });
    accountChanged_ = gitHubAuth_.signalChanged().connect([this] { update(); });
    update();
}

// The manager is shared and the account is only referenced, so both can emit after the control is
// gone. Without the disconnects their signals would call update() on a destroyed object.
GitStatusCompact::~GitStatusCompact() {
    managerChanged_.disconnect();
    accountChanged_.disconnect();
}

// Lays out the pill, the commit button and the sync button, and fills the pointers update() writes
// through. Texts that depend on the repository start empty here, and update() also decides which
// parts are visible.
void GitStatusCompact::buildConnectedControls() {
    connected_.set_valign(Gtk::Align::CENTER);

    auto* pill = GitWidgets::row(5, {"vantry-git-pill"});
    branchSymbol_ = GitWidgets::symbol("arrow.triangle.branch", 9, {"vantry-git-secondary"});
    pill->append(*branchSymbol_);
    branchLabel_ = GitWidgets::text("", {"vantry-git-font-11", "vantry-git-secondary"});
    pill->append(*branchLabel_);
    // An empty row with no content of its own: the style class draws it, and update() adds the
    // class that colours it.
    statusDot_ = GitWidgets::row(0, {"vantry-git-dot"});
    statusDot_->set_valign(Gtk::Align::CENTER);
    pill->append(*statusDot_);
    badge_ = GitWidgets::text(
        "", {"vantry-git-badge", "vantry-git-font-9", "vantry-git-medium", "vantry-git-on-fill"});
    pill->append(*badge_);
    // Runs after the last append to the pill, since a part added later would miss the centring.
    for (auto* child = pill->get_first_child(); child; child = child->get_next_sibling())
        child->set_valign(Gtk::Align::CENTER);
    branchPill_ = GitWidgets::plainButton(*pill);
    branchPill_->set_tooltip_text("View all changes");
    // Named in full by update(), not by the labels it shows.
    AccessibleName::labelledBy(*branchPill_, {});
    branchPill_->signal_clicked().connect([this] { openChangesSheet(); });
    connected_.append(*branchPill_);

    auto* commit = GitWidgets::row(3, {"vantry-git-tinted", "vantry-git-accent"});
    commit->append(*GitWidgets::symbol("plus.circle", 9));
    commit->append(*GitWidgets::text("Commit", {"vantry-git-font-10", "vantry-git-medium"}));
    commitButton_ = GitWidgets::plainButton(*commit);
    commitButton_->signal_clicked().connect([this] { openCommitSheet(); });
    connected_.append(*commitButton_);

    syncLabel_ = GitWidgets::row(0, {"vantry-git-sync", "vantry-git-on-fill"});
    syncSymbol_ = GitWidgets::symbol("arrow.triangle.2.circlepath", 10);
    // The symbol and the spinner share this box and update() shows one of them at a time, so each
    // expands and centres itself to sit in the middle when it is the visible one.
    syncSymbol_->set_hexpand(true);
    syncSymbol_->set_halign(Gtk::Align::CENTER);
    syncLabel_->append(*syncSymbol_);
    syncSpinner_ = Gtk::make_managed<Gtk::Spinner>();
    AccessibleName::hide(*syncSpinner_);
    syncSpinner_->set_size_request(6, 6);
    syncSpinner_->set_hexpand(true);
    syncSpinner_->set_halign(Gtk::Align::CENTER);
    syncSpinner_->set_valign(Gtk::Align::CENTER);
    syncLabel_->append(*syncSpinner_);
    syncButton_ = GitWidgets::plainButton(*syncLabel_);
    // GTK passes a child's wish to expand up to its parents unless a parent sets its own. Set
    // here, it stops the expanding symbol and spinner from stretching the button across the
    // toolbar.
    syncButton_->set_hexpand(false);
    syncButton_->signal_clicked().connect([this] { handleSyncTap(); });
    connected_.append(*syncButton_);
}

void GitStatusCompact::buildConnectButton() {
    auto* label = GitWidgets::row(4, {"vantry-git-secondary"});
    label->append(*GitWidgets::symbol("link", 10));
    label->append(*GitWidgets::text("GitHub", {"vantry-git-font-11"}));
    connectButton_ = GitWidgets::plainButton(*label);
    connectButton_->set_valign(Gtk::Align::CENTER);
    connectButton_->signal_clicked().connect([this] { openConnectSheet(); });
}

// Redraws from the current state whichever signal arrived, so it may run at any time and
// repeatedly. Its last step can start a recount, whose answer runs it once more.
void GitStatusCompact::update() {
    const auto& manager = *gitManager_;
    const auto& sync = manager.syncStatus();
    const bool signedIn = gitHubAuth_.isAuthenticated();
    connected_.set_visible(signedIn);
    connectButton_->set_visible(!signedIn);

    // A branch name can hold bytes that are not valid UTF-8, which a GTK label requires.
    branchLabel_->set_text(validText(GitStatusRules::branchText(manager.currentBranch())));
    const SystemColor dot =
        GitStatusRules::statusColor(manager.hasConflicts(), sync, manager.hasUncommittedChanges());
    for (const SystemColor color : dotColors)
        statusDot_->remove_css_class(GitWidgets::colorClass(color));
    statusDot_->add_css_class(GitWidgets::colorClass(dot));
    // No badge text hides the badge, and the label is emptied too, so an old number does not
    // linger in it.
    const auto badge = GitStatusRules::changeBadgeText(changeCount_);
    badge_->set_visible(badge.has_value());
    badge_->set_text(badge.value_or(""));
    // Announced by what it does, then by what it shows, the dot's colour in words.
    AccessibleName::set(*branchPill_,
                        GitStatusRules::pillName(manager.currentBranch(), dot, changeCount_));

    // Follows the manager's flag and not changeCount_, so the button can appear before the count
    // has arrived.
    commitButton_->set_visible(manager.hasUncommittedChanges());

    // Any operation the manager reports, not just a push from here, disables the button and swaps
    // its symbol for the spinner.
    const bool busy = manager.isOperationInProgress();
    syncButton_->set_visible(sync.hasRemote);
    syncButton_->set_sensitive(!busy);
    // The button's content is an icon, so this text is also what it is announced by.
    syncButton_->set_tooltip_text(GitStatusRules::syncHelpText(sync));
    syncSymbol_->set_from_icon_name(SymbolIcons::iconName(GitStatusRules::syncSymbol(sync)));
    syncSymbol_->set_visible(!busy);
    syncSpinner_->set_visible(busy);
    syncSpinner_->set_spinning(busy);
    if (busy)
        syncLabel_->add_css_class("vantry-git-busy");
    else
        syncLabel_->remove_css_class("vantry-git-busy");

    // Every change of the uncommitted flag recounts, while the signed-in controls show.
    if (connected_.get_mapped() && manager.hasUncommittedChanges() != lastUncommitted_) {
        // The new value is stored before the request. If the flag goes from false to true, one
        // count starts, and the update() run by its answer compares true with true and stops;
        // otherwise every answer would ask for another count.
        lastUncommitted_ = manager.hasUncommittedChanges();
        refreshChangeCount();
    }
}

// The list comes back through a callback, and until then the pill keeps showing the previous
// count.
void GitStatusCompact::refreshChangeCount() {
    gitManager_->getChangedFiles(lifetime_.guard(
        [this](const std::vector<ChangedFile>& files) { updateChangeCount(files); }));
}

// Runs the whole update() because the badge and the pill's announced name both derive from the
// count. An empty list stores 0, and changeBadgeText() decides whether that shows a badge.
void GitStatusCompact::updateChangeCount(const std::vector<ChangedFile>& files) {
    changeCount_ = static_cast<int>(files.size());
    update();
}

// Decides from the state at the moment of the tap, not from what the button last showed. The
// switch has no default, so the compiler can warn when a new action is not handled.
void GitStatusCompact::handleSyncTap() {
    using Tap = GitStatusRules::SyncTap;
    switch (
        GitStatusRules::syncTapAction(gitManager_->syncStatus(), gitHubAuth_.isAuthenticated())) {
        case Tap::openPullPreview:
            openPullPreview();
            return;
        case Tap::openConnectSheet:
            openConnectSheet();
            return;
        case Tap::push:
            gitManager_->push(lifetime_.guard(
                [this](const GitOperationResult& result) { handleSyncResult(result); }));
            return;
        case Tap::refreshChangeCount:
            refreshChangeCount();
            return;
    }
}

// Turns the outcome of a push into one follow-up. The busy look is not touched here, as update()
// derives it from the manager.
void GitStatusCompact::handleSyncResult(const GitOperationResult& result) {
    using Kind = GitStatusRules::SyncResultEffect::Kind;
    const auto effect = GitStatusRules::syncResultEffect(result);
    switch (effect.kind) {
        case Kind::refreshChangeCount:
            refreshChangeCount();
            return;
        case Kind::showError:
            showError(effect.errorMessage, AlertFiles::listed(result.files()));
            return;
        case Kind::openConnectSheet:
            openConnectSheet();
            return;
    }
}

void GitStatusCompact::showError(const std::string& message,
                                 const std::vector<std::string>& listed) {
    errorAlert_.showMessage(window(), "Error", message, listed);
}

void GitStatusCompact::openConnectSheet() {
    connectSheet_.present(std::make_unique<GitConnectSheet>(window(), gitHubAuth_));
}

void GitStatusCompact::openCommitSheet() {
    commitSheet_.present(std::make_unique<CommitSheet>(window(), gitManager_));
}

void GitStatusCompact::openChangesSheet() {
    changesSheet_.present(makeChangesSheet(window(), appState_));
}

// Presented by the sync button while origin has commits the branch lacks. The alert of a
// pull done with overlaps outlives the sheet: the control shows it.
void GitStatusCompact::openPullPreview() {
    auto sheet = std::make_unique<PullPreviewSheet>(window(), gitManager_);
    // Guarded by the control's lifetime and not the sheet's, since the notice is delivered after
    // the sheet has been dismissed. It has to be set before the sheet is moved into its slot.
    sheet->setOnNotice(lifetime_.guard([this](const PullPreviewRules::Notice& notice) {
        errorAlert_.showMessage(window(), notice.title, notice.message, notice.listed);
    }));
    pullPreviewSheet_.present(std::move(sheet));
}

// Looked up at each use, because the control has no root until it is placed in a window. The
// result is null then, and also when the root is not a window.
Gtk::Window* GitStatusCompact::window() { return dynamic_cast<Gtk::Window*>(get_root()); }

}  // namespace vantry
