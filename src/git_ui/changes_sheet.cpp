/*
 * Shows the project's changed files beside the diff of the selected one, and lets the user discard
 * a file's changes. The constructor puts four views into one stack, renders and starts a load. A
 * load marks state_, asks the git manager, and the answer goes to applyLoadedChanges, which
 * updates state_, the list and the view. Clicks and arrow keys go through select; a discard passes
 * an alert, then the git manager and, on success, leads to a new load. The render methods copy
 * state_ into the widgets, so a change to it needs a render after it.
 */
#include "git_ui/changes_sheet.h"

#include <algorithm>
#include <utility>

#include "git/git_manager.h"
#include "git_rules/changed_file_rules.h"
#include "git_ui/git_widgets.h"
#include "git_ui/unified_diff_view.h"
#include "platform/debug_log.h"
#include "platform/shown_name.h"
#include "state/app_state.h"
#include "tracking/git_diff_tracker.h"
#include "widgets/accessible_name.h"
#include "widgets/widget_style.h"

namespace vantry {

namespace {

// Without a count the label is hidden and also emptied, so no earlier file's number stays in it.
void showCount(Gtk::Label& label, const std::optional<std::string>& text) {
    label.set_visible(text.has_value());
    label.set_text(text.value_or(""));
}

// The file column's widths: at least, at first and at most.
constexpr int fileColumnMinimum = 200;
constexpr int fileColumnIdeal = 250;
constexpr int fileColumnMaximum = 300;
constexpr int diffPaneMinimum = 400;

Gtk::Widget* centredColumn(int spacing) {
    auto* column = GitWidgets::column(spacing);
    column->set_hexpand(true);
    column->set_vexpand(true);
    column->set_valign(Gtk::Align::CENTER);
    column->set_halign(Gtk::Align::CENTER);
    return column;
}

}  // namespace

ChangesSheet::ChangesSheet(Gtk::Window* parent, Sources sources)
    : GitSheet(parent, "Changes",
               {.width = 1000,
                .height = 700,
                .resizable = true,
                .minimumWidth = 800,
                .minimumHeight = 500}),
      sources_(std::move(sources)) {
    add_css_class("vantry-changes-sheet");
    // render picks a view by these names, so they must match the ones used there.
    content_.add(*makeLoadingView(), "loading");
    content_.add(*makeFailedView(), "failed");
    content_.add(*makeInSyncView(), "inSync");
    content_.add(*makeSplitView(), "split");
    // The list's header has the close button; the views without the list have this one.
    auto* sheet = Gtk::make_managed<Gtk::Overlay>();
    AccessibleName::asGroup(*sheet);
    sheet->set_child(content_);
    cornerClose_ = makeCloseButton();
    cornerClose_->set_valign(Gtk::Align::START);
    cornerClose_->set_margin(12);
    sheet->add_overlay(*cornerClose_);
    set_child(*sheet);
    // The four views have to exist by now, because render writes to the labels and buttons made
    // with them. loadChanges comes last, as it renders too and may be answered at once.
    render();
    loadChanges();
}

ChangesSheet::~ChangesSheet() = default;

// The manager and the tracker are asked for at each use, not stored, so a later load gets
// whichever one appState then has. appState is captured by reference and must outlive the sheet.
ChangesSheet::Sources ChangesSheet::sourcesOf(const AppState& appState) {
    return {[&appState] { return appState.gitManager(); },
            [&appState] { return appState.gitDiffTracker(); }};
}

Gtk::Widget* ChangesSheet::makeLoadingView() {
    auto* view = GitWidgets::column(0, {"vantry-changes-loading"});
    view->append(*GitWidgets::flexibleSpace());
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    AccessibleName::hide(*spinner);
    spinner->set_spinning(true);
    spinner->set_size_request(19, 19);
    spinner->set_halign(Gtk::Align::CENTER);
    view->append(*spinner);
    auto* text = GitWidgets::text("Loading changes...", {"vantry-changes-loading-text"});
    text->set_margin_top(12);
    view->append(*text);
    view->append(*GitWidgets::flexibleSpace());
    return view;
}

Gtk::Widget* ChangesSheet::makeFailedView() {
    auto* view = static_cast<Gtk::Box*>(centredColumn(16));
    view->append(*GitWidgets::symbol("exclamationmark.triangle.fill", 48,
                                     {GitWidgets::colorClass(SystemColor::orange)}));
    view->append(*GitWidgets::text("Couldn't Load Changes", {"vantry-changes-in-sync-title"}));
    failure_ = GitWidgets::text("", {"vantry-changes-in-sync-text"});
    failure_->set_justify(Gtk::Justification::CENTER);
    failure_->set_wrap(true);
    failure_->set_max_width_chars(60);
    // Without a text it would be read by its class name; it shows with a failure.
    failure_->set_visible(false);
    view->append(*failure_);
    return view;
}

Gtk::Widget* ChangesSheet::makeInSyncView() {
    auto* view = static_cast<Gtk::Box*>(centredColumn(16));
    view->append(
        *GitWidgets::symbol("checkmark.circle", 48, {GitWidgets::colorClass(SystemColor::green)}));
    // Worded for 0 commits to push at first; render rewrites both texts with the count from the
    // last load.
    emptyTitle_ =
        GitWidgets::text(ChangesSheetState::emptyTitle(0), {"vantry-changes-in-sync-title"});
    view->append(*emptyTitle_);
    emptyText_ = GitWidgets::text(ChangesSheetState::emptyText(0), {"vantry-changes-in-sync-text"});
    emptyText_->set_justify(Gtk::Justification::CENTER);
    view->append(*emptyText_);
    return view;
}

Gtk::Widget* ChangesSheet::makeSplitView() {
    auto* split = Gtk::make_managed<Gtk::Paned>(Gtk::Orientation::HORIZONTAL);
    AccessibleName::set(*split, "Changed files and their diff");
    split->set_wide_handle(false);
    auto* list = makeFileList();
    list->set_size_request(fileColumnMinimum, -1);
    split->set_start_child(*list);
    // When the sheet grows, the extra width goes to the diff and the file column keeps its own.
    split->set_resize_start_child(false);
    split->set_shrink_start_child(false);
    auto* pane = makeDiffPane();
    pane->set_size_request(diffPaneMinimum, -1);
    split->set_end_child(*pane);
    split->set_shrink_end_child(false);
    split->set_position(fileColumnIdeal);
    // The divider drags the file column no wider than its maximum.
    split->property_position().signal_changed().connect([split] {
        // Setting the position raises the signal again, but 300 is not above the maximum, so it
        // ends there: a drag to 340 settles at 300.
        if (split->get_position() > fileColumnMaximum) split->set_position(fileColumnMaximum);
    });
    splitView_ = split;
    return split;
}

Gtk::Widget* ChangesSheet::makeFileList() {
    auto* column = GitWidgets::column(0, {"vantry-changes-file-list"});
    auto* header = GitWidgets::row(8, {"vantry-changes-list-header"});
    fileCount_ = GitWidgets::text("", {"vantry-changes-file-count"});
    totalAdded_ = GitWidgets::text("", {"vantry-git-count-total", "vantry-git-added"});
    totalRemoved_ = GitWidgets::text("", {"vantry-git-count-total", "vantry-git-removed"});
    refreshButton_ = GitWidgets::plainButton(
        *GitWidgets::symbol("arrow.clockwise", 11, {"vantry-git-secondary"}));
    AccessibleName::set(*refreshButton_, "Refresh");
    refreshButton_->signal_clicked().connect([this] { loadChanges(); });
    closeButton_ =
        GitWidgets::plainButton(*GitWidgets::symbol("xmark", 10, {"vantry-git-secondary"}));
    AccessibleName::set(*closeButton_, "Close");
    closeButton_->signal_clicked().connect([this] { dismiss(); });
    auto* space = GitWidgets::flexibleSpace();
    // In GTK a child's wish to expand passes up to its parents, so a vertically expanding space
    // would make the header take height from the list.
    space->set_vexpand(false);
    for (auto* child : std::initializer_list<Gtk::Widget*>{fileCount_, totalAdded_, totalRemoved_,
                                                           space, refreshButton_, closeButton_})
        header->append(*child);
    column->append(*header);

    fileList_ =
        Gtk::make_managed<ScrolledList<FileListRow>>([this](FileListRow& row, std::size_t index) {
            const auto& files = state_.files();
            if (index >= files.size()) return;
            // The row's callbacks keep their own copy of the file, because a reload replaces the
            // files in state_ while the row may still be bound.
            const ChangedFile file = files[index];
            row.bind(
                file, state_.isSelected(file), state_.isLastRow(file),
                [this, file] { select(file); }, [this, file] { requestDiscard(file); });
        });
    fileList_->set_vexpand(true);
    fileList_->add_css_class("vantry-git-white");
    fileList_->setAccessibleName("Changed files");
    // The keyboard's row is the selected one: moving through the list with the arrow keys
    // shows each file's changes.
    fileList_->setKeyboardRows([this](std::size_t index) {
        // focusRowWhenShown sets this flag while it focuses a row, so that placing the keyboard
        // there does not select the row's file.
        if (placingKeyboard_) return;
        const auto& files = state_.files();
        // The file already selected is skipped: select sets the list's current row itself and need
        // not run again for it.
        if (index < files.size() && !state_.isSelected(files[index])) select(files[index]);
    });
    column->append(*fileList_);
    return column;
}

Gtk::Widget* ChangesSheet::makeDiffPane() {
    diffPane_ = Gtk::make_managed<Gtk::Stack>();
    auto* placeholder = static_cast<Gtk::Box*>(centredColumn(12));
    placeholder->append(
        *GitWidgets::symbol("doc.text.magnifyingglass", 36, {"vantry-git-secondary"}));
    placeholder->append(
        *GitWidgets::text("Select a file to view changes", {"vantry-changes-placeholder-text"}));
    auto* placeholderPane = GitWidgets::column(0, {"vantry-git-white"});
    placeholderPane->append(*placeholder);
    placeholder_ = placeholderPane;
    diffPane_->add(*placeholder_, "placeholder");

    selectedPane_ = GitWidgets::column(0);
    auto* header = GitWidgets::row(8, {"vantry-changes-selected-header"});
    selectedPath_ = GitWidgets::text("", {"vantry-changes-selected-path"});
    selectedPath_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    selectedPath_->set_xalign(0);
    selectedAdded_ = GitWidgets::text("", {"vantry-git-count-selected", "vantry-git-added"});
    selectedRemoved_ = GitWidgets::text("", {"vantry-git-count-selected", "vantry-git-removed"});
    auto* space = GitWidgets::flexibleSpace();
    space->set_vexpand(false);
    auto* stats = GitWidgets::row(8);
    stats->append(*selectedAdded_);
    stats->append(*selectedRemoved_);
    header->append(*selectedPath_);
    header->append(*space);
    header->append(*stats);
    selectedPane_->append(*header);
    selectedPane_->append(*GitWidgets::divider());
    // Holds just the diff view, so that rebuildDiffView can swap it while the header above stays.
    // It is empty until the first load is answered.
    diffHolder_ = GitWidgets::column(0, {"vantry-git-white"});
    diffHolder_->set_vexpand(true);
    selectedPane_->append(*diffHolder_);
    diffPane_->add(*selectedPane_, "selected");
    return diffPane_;
}

// The old view is a managed widget and goes away once its holder lets go of it, so the pointer is
// cleared right after. The tracker is asked for again at each rebuild and is null without a
// source.
void ChangesSheet::rebuildDiffView() {
    if (diffView_) diffHolder_->remove(*diffView_);
    diffView_ = nullptr;
    std::shared_ptr<GitDiffTracker> tracker;
    if (sources_.gitDiffTracker) tracker = sources_.gitDiffTracker();
    diffView_ = Gtk::make_managed<UnifiedDiffView>(tracker);
    diffView_->set_vexpand(true);
    diffHolder_->append(*diffView_);
}

// Runs when the sheet is built, from the refresh button and after a successful discard. The render
// after beginLoad shows the loading state before the manager answers.
void ChangesSheet::loadChanges() {
    state_.beginLoad();
    render();
    auto manager = sources_.gitManager ? sources_.gitManager() : nullptr;
    // Without a git manager the loading view stays: the sheet is only offered while the
    // project has one.
    if (!manager) return;
    manager->listChangedFiles(
        lifetime().guard([this, weak = std::weak_ptr(manager)](ChangedFilesListing listing) {
            // The pending answer does not keep the manager alive; if it is gone, the count from
            // the previous load stays. The count is set before applyLoadedChanges, whose render
            // words the in-sync view with it.
            if (const auto current = weak.lock()) commitsToPush_ = current->syncStatus().ahead;
            applyLoadedChanges(std::move(listing));
        }));
}

// The order matters: state_ changes first, as the list's rows are read from it; the list gets its
// count before a current row is set in it; the new diff view exists before render, which hands it
// the selected path.
void ChangesSheet::applyLoadedChanges(ChangedFilesListing listing) {
    if (listing.failure)
        state_.applyFailed(std::move(*listing.failure));
    else
        state_.applyLoaded(std::move(listing.files));
    // The split view is built anew after each load: a fresh diff, from the top.
    rebuildDiffView();
    fileList_->setCount(state_.files().size());
    followSelectionWithKeyboard();
    render();
    // The exchange empties the remembered row, so it serves one reload only, even one that finds
    // no files. The row is kept within the new list: discarding index 4 of 5 files leaves 4, and
    // min(4, 3) puts the keyboard on index 3.
    if (const auto row = std::exchange(keyboardRowAfterReload_, std::nullopt);
        row && !state_.files().empty())
        focusRowWhenShown(std::min(*row, state_.files().size() - 1));
}

// Right after a reload the row may not exist or be mapped yet, so a tick callback looks again at
// each frame: returning true asks for another frame, false ends the wait.
void ChangesSheet::focusRowWhenShown(std::size_t index) {
    fileList_->setCurrentRow(index);
    fileList_->add_tick_callback([this, index](const Glib::RefPtr<Gdk::FrameClock>&) {
        if (index >= fileList_->count()) return false;
        auto* row = fileList_->list().rowAt(index);
        if (!row || !row->get_mapped()) return true;
        placingKeyboard_ = true;
        row->grab_focus();
        placingKeyboard_ = false;
        return false;
    });
}

// state_ changes first, because the steps after it read the selection from it: the list's current
// row, the look of the visible rows and the diff pane. Totals and file count stay the same, so a
// full render is not needed.
void ChangesSheet::select(const ChangedFile& file) {
    state_.select(file);
    followSelectionWithKeyboard();
    fileList_->rebindVisible();
    renderDiffPane();
}

void ChangesSheet::followSelectionWithKeyboard() {
    const auto& files = state_.files();
    for (std::size_t index = 0; index < files.size(); ++index)
        if (state_.isSelected(files[index])) fileList_->setCurrentRow(index);
}

void ChangesSheet::requestDiscard(const ChangedFile& file) {
    if (!ChangedFileRules::offersDiscard(file)) return;
    // state_ remembers the file while the alert is open, and confirmDiscard takes it from there.
    state_.requestDiscard(file);
    alert().show(this, "Discard Changes?", ChangesSheetState::discardAlertMessage(file),
                 {SheetAlert::Button{"Cancel"},
                  SheetAlert::Button{"Discard", [this] { confirmDiscard(); }, true}});
}

void ChangesSheet::confirmDiscard() {
    if (state_.fileToDiscard()) discardFile(*state_.fileToDiscard());
}

// Without a manager nothing happens; without a project path an alert says so, since the call needs
// the path's value. The callback holds its own copy of the file, because the reference passed in
// may point into state_, which can change before the answer.
void ChangesSheet::discardFile(const ChangedFile& file) {
    auto manager = sources_.gitManager ? sources_.gitManager() : nullptr;
    if (!manager) return;
    if (!manager->projectPath()) {
        showDiscardFailure("No project configured");
        return;
    }
    GitManager::executeDiscard(manager, file, *manager->projectPath(),
                               lifetime().guard([this, file](GitOperationResult result) {
                                   handleDiscardResult(result, file);
                               }));
}

void ChangesSheet::handleDiscardResult(const GitOperationResult& result, const ChangedFile& file) {
    switch (result.kind()) {
        case GitOperationResult::Kind::success:
            // Cleared before the reload starts, so that a reload answered at once still
            // selects the new first file.
            for (std::size_t index = 0; index < state_.files().size(); ++index)
                if (state_.files()[index].path == file.path) keyboardRowAfterReload_ = index;
            // The row's index is looked up before this call, while state_ still has the list the
            // user saw; applyLoadedChanges uses it once the reload is answered.
            state_.discardSucceeded(file);
            loadChanges();
            break;
        case GitOperationResult::Kind::error:
            showDiscardFailure(result.message());
            break;
        case GitOperationResult::Kind::conflict:
        case GitOperationResult::Kind::authRequired:
        case GitOperationResult::Kind::pulledWithOverlaps:
            break;
    }
}

void ChangesSheet::showDiscardFailure(const std::string& message) {
    debugLog("[Vantry] Failed to discard: " + message);
    alert().showMessage(this, "Couldn't Discard Changes", message);
}

void ChangesSheet::render() {
    switch (state_.content()) {
        case ChangesSheetState::Content::loading:
            content_.set_visible_child("loading");
            break;
        case ChangesSheetState::Content::failed:
            failure_->set_text(validText(state_.failure().value_or("")));
            failure_->set_visible(true);
            content_.set_visible_child("failed");
            break;
        case ChangesSheetState::Content::inSync:
            emptyTitle_->set_text(ChangesSheetState::emptyTitle(commitsToPush_));
            emptyText_->set_text(ChangesSheetState::emptyText(commitsToPush_));
            content_.set_visible_child("inSync");
            break;
        case ChangesSheetState::Content::split:
            content_.set_visible_child("split");
            break;
    }
    cornerClose_->set_visible(state_.content() != ChangesSheetState::Content::split);
    refreshButton_->set_sensitive(!state_.isLoading());
    fileCount_->set_text(ChangesSheetState::fileCountText(state_.files().size()));
    showCount(*totalAdded_, ChangedFileRules::addedText(state_.totalAdded()));
    showCount(*totalRemoved_, ChangedFileRules::removedText(state_.totalRemoved()));
    renderDiffPane();
}

void ChangesSheet::renderDiffPane() {
    const auto& selected = state_.selectedFile();
    if (!selected) {
        diffPane_->set_visible_child(*placeholder_);
        return;
    }
    diffPane_->set_visible_child(*selectedPane_);
    // The label gets the path in its display form, the diff view below gets the path itself.
    selectedPath_->set_text(shownName(selected->path));
    showCount(*selectedAdded_, ChangedFileRules::addedText(selected->added));
    showCount(*selectedRemoved_, ChangedFileRules::removedText(selected->removed));
    // The first render runs before a diff view exists. While another view than the split one
    // shows, no diff is asked for, as it would not be seen.
    if (diffView_ && state_.content() == ChangesSheetState::Content::split)
        diffView_->setFilePath(selected->path);
}

}  // namespace vantry
