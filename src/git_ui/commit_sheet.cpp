/*
 * Lets the user write a commit message over a list of changed files and hands it to the git
 * manager, with or without a push. The state is a few members: the file list, the suggestions and
 * the loading and committing flags. Whatever changes them then calls update(), which derives the
 * visible parts, the button and its texts from them. Loading and committing both finish in
 * callbacks: a load replaces the list and the suggestions, while a commit either closes the sheet
 * or shows an alert and loads again.
 */
#include "git_ui/commit_sheet.h"

#include "git/git_manager.h"
#include "git_rules/alert_files.h"
#include "git_rules/commit_rules.h"
#include "git_rules/symbol_icons.h"
#include "git_ui/git_widgets.h"
#include "platform/git_cancellation.h"
#include "widgets/accessible_name.h"
#include "widgets/widget_style.h"

namespace vantry {

namespace {

// The least height of the file area, which the spinner, the empty note and the list share, so the
// area does not shrink when one takes another's place.
constexpr int fileListHeight = 200;

void padAll(Gtk::Widget& widget, int padding) { widget.set_margin(padding); }

}  // namespace

CommitSheet::CommitSheet(Gtk::Window* parent, std::shared_ptr<GitManager> gitManager)
    : GitSheet(parent, "Commit Changes", {.width = 480, .height = 500}),
      gitManager_(std::move(gitManager)),
      fileList_([this](CommitFileRow& row, std::size_t index) {
          // Rows are bound by index into localChangedFiles_, so the list's count has to match that
          // vector. With three files, index 2 gives 2 + 1 == 3 and its row is bound as the last
          // one, without a divider.
          row.bind(localChangedFiles_[index], index + 1 == localChangedFiles_.size());
      }) {
    auto* body = GitWidgets::column(0);
    body->set_valign(Gtk::Align::CENTER);
    body->append(*buildHeader());
    body->append(*GitWidgets::divider());
    body->append(*buildFileList());
    body->append(*GitWidgets::divider());
    body->append(*buildMessageArea());
    body->append(*GitWidgets::divider());
    body->append(*buildBottomBar());
    set_child(*body);

    // Connected only after all parts are built, because update() uses the pointers that the build
    // functions fill in.
    editor_.get_buffer()->signal_changed().connect([this] { update(); });
    pushToggle_.signal_toggled().connect([this] { update(); });
    // Every way of closing the sheet hides it.
    signal_hide().connect([this] { stopCommit(); });
    // No files are known yet, so these suggestions come from an empty list; loadChangedFiles()
    // below replaces them once its result arrives.
    showSuggestions();
    update();
    // The message is typed first (Return in it is a new line); elsewhere Return commits.
    set_focus(editor_);
    setDefaultButton(commitButton_);
    loadChangedFiles();
}

// The window's widgets go first, while the list and the state they show still exist.
CommitSheet::~CommitSheet() {
    stopCommit();
    // The window would otherwise still name the commit button, gone with its child, as its
    // default while it is taken down.
    unset_default_widget();
    unset_child();
}

// Does nothing before the first commit, when there is no cancellation yet. The pointer stays set
// after a commit ends, so closing the sheet on success also reaches this call, with the commit
// already over.
void CommitSheet::stopCommit() {
    if (commitCancellation_) commitCancellation_->cancel();
}

Gtk::Widget* CommitSheet::buildHeader() {
    auto* header = GitWidgets::row(0);
    padAll(*header, 16);
    auto* titles = GitWidgets::column(2);
    titles->set_valign(Gtk::Align::CENTER);
    auto* title = GitWidgets::text(
        "Commit Changes", {"vantry-git-font-16", "vantry-git-semibold", "vantry-git-primary"});
    title->set_halign(Gtk::Align::START);
    titles->append(*title);
    subtitle_ = GitWidgets::text("", {"vantry-git-font-12", "vantry-git-secondary"});
    subtitle_->set_halign(Gtk::Align::START);
    titles->append(*subtitle_);
    header->append(*titles);
    header->append(*GitWidgets::flexibleSpace());

    auto* closeLabel = GitWidgets::row(0, {"vantry-git-close", "vantry-git-secondary"});
    auto* cross = GitWidgets::symbol("xmark", 12);
    cross->set_hexpand(true);
    cross->set_halign(Gtk::Align::CENTER);
    closeLabel->append(*cross);
    close_ = GitWidgets::plainButton(*closeLabel);
    AccessibleName::set(*close_, "Close");
    close_->set_valign(Gtk::Align::CENTER);
    // In GTK a child's horizontal expansion spreads to its ancestors. The cross expands to sit in
    // the middle of its label, and this explicit setting keeps that from reaching the header,
    // where the flexible space has to take the spare width.
    close_->set_hexpand(false);
    close_->signal_clicked().connect([this] { dismiss(); });
    header->append(*close_);
    return header;
}

// Stacks three views in one area, of which update() shows exactly one: the spinner while loading,
// the note when the loaded list is empty, otherwise the list.
Gtk::Widget* CommitSheet::buildFileList() {
    auto* area = GitWidgets::column(0, {"vantry-git-white"});
    area->set_size_request(-1, fileListHeight);

    auto* loading = GitWidgets::row(0);
    loading->set_vexpand(true);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    AccessibleName::hide(*spinner);
    spinner->set_size_request(13, 13);
    spinner->set_hexpand(true);
    spinner->set_halign(Gtk::Align::CENTER);
    spinner->set_valign(Gtk::Align::CENTER);
    spinner->start();
    loading->append(*spinner);
    loading_ = loading;
    area->append(*loading);

    auto* empty = GitWidgets::column(8, {"vantry-git-secondary"});
    empty->set_margin_top(40);
    empty->set_margin_bottom(40);
    empty->set_valign(Gtk::Align::CENTER);
    empty->set_vexpand(true);
    empty->append(*GitWidgets::symbol("checkmark.circle", 24));
    empty->append(*GitWidgets::text("No changes to commit", {"vantry-git-font-13"}));
    empty_ = empty;
    area->append(*empty);

    fileList_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    fileList_.setAccessibleName("Changed files");
    fileList_.set_vexpand(true);
    area->append(fileList_);
    return area;
}

Gtk::Widget* CommitSheet::buildMessageArea() {
    auto* area = GitWidgets::column(8);
    padAll(*area, 16);
    auto* label = GitWidgets::text(
        "Commit message", {"vantry-git-font-12", "vantry-git-medium", "vantry-git-secondary"});
    label->set_halign(Gtk::Align::START);
    area->append(*label);

    auto* frame = GitWidgets::column(0, {"vantry-git-editor-frame"});
    frame->set_size_request(-1, 80);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    editor_.add_css_class("vantry-git-editor");
    editor_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    // Tab moves the keyboard on to the next control instead of typing a tab into the message.
    editor_.set_accepts_tab(false);
    AccessibleName::labelledBy(editor_, {label});
    scroller->set_child(editor_);
    frame->append(*scroller);
    area->append(*frame);

    // Stays empty here; showSuggestions() fills it, and does so again after each load.
    chips_ = GitWidgets::row(8);
    area->append(*chips_);
    return area;
}

Gtk::Widget* CommitSheet::buildBottomBar() {
    auto* bar = GitWidgets::row(0);
    padAll(*bar, 16);
    pushToggle_.set_label("Push to GitHub after commit");
    pushToggle_.add_css_class("vantry-git-check");
    // Set before the toggle handler is connected: update() would otherwise run while the commit
    // button's parts below are still null.
    pushToggle_.set_active(true);
    pushToggle_.set_valign(Gtk::Align::CENTER);
    AccessibleName::offerToggle(pushToggle_);
    bar->append(pushToggle_);
    bar->append(*GitWidgets::flexibleSpace());

    cancel_ = GitWidgets::plainButton(
        *GitWidgets::text("Cancel", {"vantry-git-font-13", "vantry-git-secondary"}));
    cancel_->set_margin_end(8);
    cancel_->set_valign(Gtk::Align::CENTER);
    cancel_->signal_clicked().connect([this] { dismiss(); });
    bar->append(*cancel_);

    commitLabel_ =
        GitWidgets::row(6, {"vantry-git-fill", "vantry-git-on-fill", "vantry-git-commit-label"});
    commitSpinner_ = Gtk::make_managed<Gtk::Spinner>();
    AccessibleName::hide(*commitSpinner_);
    commitSpinner_->set_size_request(8, 8);
    commitSpinner_->set_valign(Gtk::Align::CENTER);
    commitLabel_->append(*commitSpinner_);
    commitSymbol_ = GitWidgets::symbol("arrow.up.circle", 12);
    commitLabel_->append(*commitSymbol_);
    commitTitle_ = GitWidgets::text("", {"vantry-git-font-13", "vantry-git-medium"});
    commitLabel_->append(*commitTitle_);
    commitButton_ = GitWidgets::plainButton(*commitLabel_);
    commitButton_->set_valign(Gtk::Align::CENTER);
    commitButton_->signal_clicked().connect([this] { performCommit(); });
    bar->append(*commitButton_);
    return bar;
}

// Passing true includes characters the buffer holds but does not show, and raw() gives the UTF-8
// bytes as they are, with no trimming.
std::string CommitSheet::commitMessage() const {
    return editor_.get_buffer()->get_text(true).raw();
}

std::vector<Gtk::Button*> CommitSheet::suggestionChips() const {
    std::vector<Gtk::Button*> chips;
    // The row's first child is the "Suggestions:" label, which the cast to a button leaves out.
    for (auto* child = chips_->get_first_child(); child; child = child->get_next_sibling())
        if (auto* chip = dynamic_cast<Gtk::Button*>(child)) chips.push_back(chip);
    return chips;
}

// Shows the loading state, then asks the git manager for the files. The previous files stay in the
// vector until the answer comes, but update() hides their list meanwhile.
void CommitSheet::loadChangedFiles() {
    isLoadingChanges_ = true;
    update();
    gitManager_->getChangedFiles(lifetime().guard([this](std::vector<ChangedFile> files) {
        localChangedFiles_ = std::move(files);
        isLoadingChanges_ = false;
        // Follows the replacement of the vector, since rows bound because of the new count read
        // their files from it.
        fileList_.setCount(localChangedFiles_.size());
        showSuggestions();
        update();
    }));
}

void CommitSheet::showSuggestions() {
    suggestions_ = CommitRules::commitSuggestions(localChangedFiles_);
    while (auto* child = chips_->get_first_child()) chips_->remove(*child);
    // The loop above removes every child, this heading included, so it is added again before the
    // chips.
    chips_->append(
        *GitWidgets::text("Suggestions:", {"vantry-git-font-11", "vantry-git-secondary"}));
    for (const auto& suggestion : suggestions_) {
        auto* chip = GitWidgets::plainButton(*GitWidgets::text(
            suggestion, {"vantry-git-font-11", "vantry-git-accent", "vantry-git-tinted"}));
        // The handler holds its own copy of the text, because the next load replaces suggestions_.
        chip->signal_clicked().connect([this, suggestion] { applySuggestion(suggestion); });
        chips_->append(*chip);
    }
}

// Replaces the whole message, whatever was typed before. The buffer's change signal then runs
// update(), so the commit button follows without a call here.
void CommitSheet::applySuggestion(const std::string& suggestion) {
    editor_.get_buffer()->set_text(validText(suggestion));
}

void CommitSheet::performCommit() {
    // Set before git is started, so that canCommit() already sees it when update() sets the
    // button's sensitivity, and so that the completion is what clears it last.
    isCommitting_ = true;
    update();
    auto completion =
        lifetime().guard([this](const GitOperationResult& result) { handleCommitResult(result); });
    // Each commit gets its own cancellation, so one cancelled earlier has no effect on a new
    // attempt.
    commitCancellation_ = std::make_shared<GitCancellation>();
    // The toggle is read once, at the start; turning it while the commit runs changes only the
    // button's symbol and title.
    if (pushToggle_.get_active())
        gitManager_->commitAndPush(commitMessage(), completion, commitCancellation_);
    else
        gitManager_->commit(commitMessage(), completion, commitCancellation_);
}

void CommitSheet::handleCommitResult(const GitOperationResult& result) {
    isCommitting_ = false;
    update();
    // No message means success. Otherwise the sheet stays open and the editor is left untouched,
    // so the user can try again with the same text.
    const auto message = CommitRules::failureMessage(result);
    if (!message) {
        dismiss();
        return;
    }
    alert().showMessage(this, "Error", *message, AlertFiles::listed(result.files()));
    // The list follows the repository: what was committed before a push failed is gone.
    loadChangedFiles();
}

// Recomputes everything shown from the current state and changes none of that state, so it can be
// called after any change, in any order. It also runs on each edit of the message.
void CommitSheet::update() {
    subtitle_->set_text(isLoadingChanges_
                            ? "Loading changes..."
                            : CommitRules::changedCountText(localChangedFiles_.size()));
    loading_->set_visible(isLoadingChanges_);
    empty_->set_visible(!isLoadingChanges_ && localChangedFiles_.empty());
    fileList_.set_visible(!isLoadingChanges_ && !localChangedFiles_.empty());

    const bool push = pushToggle_.get_active();
    // Depends on the message as well as the flag, which is why typing has to lead here.
    const bool enabled = CommitRules::canCommit(commitMessage(), isCommitting_);
    commitButton_->set_sensitive(enabled);
    if (enabled)
        commitLabel_->remove_css_class("vantry-git-busy");
    else
        commitLabel_->add_css_class("vantry-git-busy");
    commitSpinner_->set_visible(isCommitting_);
    // Stops the animation as well, rather than leaving it running in a hidden spinner.
    commitSpinner_->set_spinning(isCommitting_);
    commitSymbol_->set_visible(!isCommitting_);
    commitSymbol_->set_from_icon_name(SymbolIcons::iconName(CommitRules::commitButtonSymbol(push)));
    commitTitle_->set_text(CommitRules::commitButtonTitle(push));
}

}  // namespace vantry
