/*
 * Shows what a pull would bring in and then runs that pull. The state is isLoading_, isPulling_
 * and preview_: methods change these and then call render(), which picks one of four pages and
 * sets the texts and buttons to match. Loading goes from loadPreview() through the manager to
 * finishLoadingPreview(), which also fills the two lists. A pull goes from performPull() to
 * handlePullResult(), which either reports a failure and loads the preview again or closes the
 * sheet and passes a notice on.
 */
#include "git_ui/pull_preview_sheet.h"

#include "git/git_manager.h"
#include "git_rules/alert_files.h"
#include "git_ui/git_widgets.h"
#include "widgets/accessible_name.h"

namespace vantry {

namespace {

// Fills the whole page, so that the flexible spaces placed inside it have spare height to share
// out.
Gtk::Box* centredColumn(int spacing) {
    auto* column = GitWidgets::column(spacing);
    column->set_hexpand(true);
    column->set_vexpand(true);
    return column;
}

// One above and one below the content split the spare height evenly and so centre it. Expansion
// across is switched off because this space is needed along the height alone.
Gtk::Widget* verticalSpace() {
    auto* space = GitWidgets::flexibleSpace();
    space->set_hexpand(false);
    return space;
}

// Expansion down is switched off because GTK would pass it up to the row, and a header or footer
// would then take height from the content.
Gtk::Widget* horizontalSpace() {
    auto* space = GitWidgets::flexibleSpace();
    space->set_vexpand(false);
    return space;
}

// A button whose label is one text on a filled, rounded background.
Gtk::Button* filledButton(const std::string& title, const char* cssClass) {
    return GitWidgets::plainButton(*GitWidgets::text(title), {"vantry-filled-button", cssClass});
}

}  // namespace

PullPreviewSheet::PullPreviewSheet(Gtk::Window* parent, std::weak_ptr<GitManager> gitManager)
    : GitSheet(parent, "Incoming Updates", {.width = 520, .height = 480}),
      gitManager_(std::move(gitManager)),
      layout_(Gtk::Orientation::VERTICAL, 0) {
    add_css_class("vantry-pull-sheet");
    layout_.append(*makeHeader());
    layout_.append(*GitWidgets::divider());
    // All four pages are built and added before loadPreview() runs. It calls render(), which
    // writes to widgets of several pages, and without a manager it also reaches the lists before
    // the constructor ends.
    content_.add(*makeLoadingView(), "loading");
    content_.add(*makeUnavailableView(), "unavailable");
    content_.add(*makeUpToDateView(), "upToDate");
    content_.add(*makePreviewView(), "preview");
    // The page area takes the height left under the header, whichever page is showing.
    content_.set_vexpand(true);
    layout_.append(content_);
    set_child(layout_);
    loadPreview();
}

PullPreviewSheet::~PullPreviewSheet() = default;

Gtk::Widget* PullPreviewSheet::makeHeader() {
    auto* header = GitWidgets::row(0, {"vantry-pull-header"});
    auto* titles = GitWidgets::column(2);
    auto* title = GitWidgets::text("Incoming Updates", {"vantry-pull-title"});
    title->set_xalign(0);
    // Starts empty; render() fills it, or hides it when there is no subtitle.
    subtitle_ = GitWidgets::text("", {"vantry-pull-subtitle"});
    subtitle_->set_xalign(0);
    titles->append(*title);
    titles->append(*subtitle_);
    auto* close = GitWidgets::symbol("xmark", 12, {"vantry-git-secondary"});
    close->add_css_class("vantry-pull-close");
    closeButton_ = GitWidgets::plainButton(*close);
    // The button holds an icon and has no tooltip, so its name has to be given explicitly.
    AccessibleName::set(*closeButton_, "Close");
    closeButton_->set_valign(Gtk::Align::CENTER);
    closeButton_->signal_clicked().connect([this] { dismiss(); });
    header->append(*titles);
    header->append(*horizontalSpace());
    header->append(*closeButton_);
    return header;
}

Gtk::Widget* PullPreviewSheet::makeLoadingView() {
    auto* view = centredColumn(12);
    view->append(*verticalSpace());
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    AccessibleName::hide(*spinner);
    spinner->set_spinning(true);
    spinner->set_size_request(19, 19);
    spinner->set_halign(Gtk::Align::CENTER);
    view->append(*spinner);
    view->append(*GitWidgets::text("Checking for updates...", {"vantry-pull-loading-text"}));
    view->append(*verticalSpace());
    return view;
}

Gtk::Widget* PullPreviewSheet::makeUnavailableView() {
    auto* view = centredColumn(16);
    view->append(*verticalSpace());
    view->append(*GitWidgets::symbol("wifi.slash", 48, {"vantry-git-secondary"}));
    view->append(*GitWidgets::text("Couldn't check for updates", {"vantry-pull-state-title"}));
    auto* hint = GitWidgets::text(
        "Make sure you're connected to the internet\nand the repository has a remote configured.",
        {"vantry-pull-hint"});
    hint->set_justify(Gtk::Justification::CENTER);
    view->append(*hint);
    view->append(*verticalSpace());
    auto* buttons = GitWidgets::row(12);
    buttons->set_halign(Gtk::Align::CENTER);
    buttons->set_margin_bottom(20);
    auto* cancel = GitWidgets::plainButton(*GitWidgets::text("Cancel", {"vantry-git-secondary"}));
    cancel->signal_clicked().connect([this] { dismiss(); });
    tryAgainButton_ = filledButton("Try Again", "vantry-pull-try-again");
    // Starts the load over, which brings the loading page back in place of this one until the next
    // answer.
    tryAgainButton_->signal_clicked().connect([this] { loadPreview(); });
    buttons->append(*cancel);
    buttons->append(*tryAgainButton_);
    view->append(*buttons);
    return view;
}

Gtk::Widget* PullPreviewSheet::makeUpToDateView() {
    auto* view = centredColumn(16);
    view->append(*verticalSpace());
    view->append(*GitWidgets::symbol("checkmark.circle.fill", 48,
                                     {GitWidgets::colorClass(SystemColor::green)}));
    view->append(*GitWidgets::text("You're up to date", {"vantry-pull-up-to-date-title"}));
    view->append(
        *GitWidgets::text("No new changes from the team", {"vantry-pull-up-to-date-text"}));
    view->append(*verticalSpace());
    // Kept in a member because render() makes it the default button while this page shows.
    doneButton_ = filledButton("Done", "vantry-pull-done");
    doneButton_->set_halign(Gtk::Align::CENTER);
    doneButton_->set_margin_bottom(20);
    doneButton_->signal_clicked().connect([this] { dismiss(); });
    view->append(*doneButton_);
    return view;
}

// Hands the number's label back through count, a reference to the caller's member pointer, so that
// render() can write to it later. The title is upper-cased here, so "Commits" shows as "COMMITS".
Gtk::Widget* PullPreviewSheet::sectionHeader(const std::string& title, Gtk::Label*& count) {
    auto* header = GitWidgets::row(0, {"vantry-pull-section-header"});
    header->append(
        *GitWidgets::text(Glib::ustring(title).uppercase(), {"vantry-pull-section-title"}));
    header->append(*horizontalSpace());
    count = GitWidgets::text("0", {"vantry-pull-section-count"});
    header->append(*count);
    return header;
}

Gtk::Widget* PullPreviewSheet::makePreviewView() {
    auto* view = GitWidgets::column(0);

    auto* banner = GitWidgets::row(10, {"vantry-pull-banner"});
    auto* warning = GitWidgets::symbol("exclamationmark.triangle.fill", 14,
                                       {GitWidgets::colorClass(SystemColor::orange)});
    warning->set_valign(Gtk::Align::CENTER);
    bannerText_ = GitWidgets::text("", {"vantry-pull-banner-title"});
    bannerText_->set_xalign(0);
    auto* hint = GitWidgets::text("You may need to resolve conflicts after pulling",
                                  {"vantry-pull-banner-text"});
    hint->set_xalign(0);
    auto* lines = GitWidgets::column(2);
    lines->append(*bannerText_);
    lines->append(*hint);
    banner->append(*warning);
    banner->append(*lines);
    // The banner is kept so that render() can show it just for a preview with expected conflicts;
    // its hint line is fixed, and the line above is rewritten with the count.
    banner_ = banner;
    view->append(*banner_);

    auto* commits = GitWidgets::column(0);
    commits->append(*sectionHeader("Commits", commitCount_));
    commitList_ =
        Gtk::make_managed<ScrolledList<CommitRow>>([this](CommitRow& row, std::size_t index) {
            // loadPreview() clears preview_ while the list still has its old count, so a row may
            // be bound with no data behind it. Such a row is left as it is.
            if (!preview_ || index >= preview_->commits.size()) return;
            // The second argument tells the row whether it is the last one: with 3 commits, index
            // 2 gives 3 == 3 and so true.
            row.bind(preview_->commits[index], index + 1 == preview_->commits.size());
        });
    commitList_->add_css_class("vantry-git-white");
    commitList_->setAccessibleName("Incoming commits");
    // The arrow keys move within the list, as in the changes sheet.
    commitList_->setKeyboardRows([](std::size_t) {});
    // Together with the natural height below, the list is as tall as its rows up to 120 pixels and
    // scrolls beyond that, which leaves the rest of the page to the files.
    commitList_->set_max_content_height(120);
    commitList_->set_propagate_natural_height(true);
    commits->append(*commitList_);
    commitsSection_ = commits;
    view->append(*commitsSection_);
    view->append(*GitWidgets::divider());

    view->append(*sectionHeader("Files", fileCount_));
    fileList_ = Gtk::make_managed<ScrolledList<FileChangeRow>>(
        [this](FileChangeRow& row, std::size_t index) {
            if (!preview_ || index >= preview_->fileChanges.size()) return;
            row.bind(preview_->fileChanges[index], index + 1 == preview_->fileChanges.size());
        });
    fileList_->add_css_class("vantry-git-white");
    fileList_->setAccessibleName("Incoming files");
    fileList_->setKeyboardRows([](std::size_t) {});
    // Takes the height the banner, the commits and the footer leave over.
    fileList_->set_vexpand(true);
    view->append(*fileList_);
    view->append(*GitWidgets::divider());
    view->append(*makeFooter());
    return view;
}

Gtk::Widget* PullPreviewSheet::makeFooter() {
    auto* footer = GitWidgets::row(0, {"vantry-pull-footer"});
    auto* safe = GitWidgets::row(6);
    safe->set_valign(Gtk::Align::CENTER);
    safe->append(
        *GitWidgets::symbol("shield.checkered", 12, {GitWidgets::colorClass(SystemColor::green)}));
    safe->append(*GitWidgets::text("Your work is safe", {"vantry-pull-safe-text"}));
    cancelButton_ = GitWidgets::plainButton(*GitWidgets::text("Cancel", {"vantry-git-secondary"}));
    cancelButton_->set_margin_end(8);
    cancelButton_->set_valign(Gtk::Align::CENTER);
    cancelButton_->signal_clicked().connect([this] { dismiss(); });

    auto* label = GitWidgets::row(6);
    // A stack keeps room for its largest child by default, so the text beside it does not shift
    // when the 12 pixel icon gives way to the 14 pixel spinner.
    pullIcon_ = Gtk::make_managed<Gtk::Stack>();
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    AccessibleName::hide(*spinner);
    spinner->set_spinning(true);
    spinner->set_size_request(14, 14);
    pullIcon_->add(*GitWidgets::symbol("arrow.down.circle", 12), "idle");
    pullIcon_->add(*spinner, "pulling");
    pullLabel_ = GitWidgets::text("Pull Updates", {"vantry-pull-button-text"});
    label->append(*pullIcon_);
    label->append(*pullLabel_);
    pullButton_ = GitWidgets::plainButton(*label, {"vantry-pull-button"});
    pullButton_->set_valign(Gtk::Align::CENTER);
    pullButton_->signal_clicked().connect([this] { performPull(); });

    footer->append(*safe);
    footer->append(*horizontalSpace());
    footer->append(*cancelButton_);
    footer->append(*pullButton_);
    return footer;
}

// Worked out on each call and not stored, so the page cannot disagree with the loading flag and
// the preview.
PullPreviewRules::Content PullPreviewSheet::content() const {
    return PullPreviewRules::content(isLoading_, preview_);
}

// Drops the old preview and renders first, so outdated commits are not on offer while the new
// answer is awaited. Used by the constructor, by "Try Again" and after a failed pull has been
// read.
void PullPreviewSheet::loadPreview() {
    isLoading_ = true;
    preview_.reset();
    render();
    // The sheet holds the manager weakly and locks it just for this call, so an open sheet does
    // not keep it alive. With no manager or no project path, the load ends at once without a
    // preview.
    auto manager = gitManager_.lock();
    if (!manager || !manager->projectPath()) {
        finishLoadingPreview(std::nullopt);
        return;
    }
    manager->buildPullPreview(lifetime().guard(
        [this](std::optional<PullPreview> preview) { finishLoadingPreview(std::move(preview)); }));
}

void PullPreviewSheet::finishLoadingPreview(std::optional<PullPreview> preview) {
    // The preview is stored before the counts are set, because the lists read their rows from
    // preview_ when they bind them. Without a preview both lists become empty.
    preview_ = std::move(preview);
    isLoading_ = false;
    commitList_->setCount(preview_ ? preview_->commits.size() : 0);
    fileList_->setCount(preview_ ? preview_->fileChanges.size() : 0);
    render();
}

// Marks the pull as running and renders before it starts, which disables the pull button, so a
// second click cannot start another.
void PullPreviewSheet::performPull() {
    isPulling_ = true;
    render();
    // Made before the manager is looked up, so that a missing manager ends in handlePullResult()
    // like any other failure and the button is released again. If the sheet closes during the
    // pull, the result is dropped.
    auto done = lifetime().guard([this](GitOperationResult result) { handlePullResult(result); });
    auto manager = gitManager_.lock();
    if (!manager) {
        done(GitOperationResult::error("No project configured"));
        return;
    }
    // The pull keeps the user's uncommitted work aside and puts it back in the same
    // operation, so nothing else can run between them.
    manager->pull(done);
}

// Clears the pulling state first, so that under a failure alert the sheet already shows its normal
// button. A failure keeps the sheet open; any other result closes it.
void PullPreviewSheet::handlePullResult(const GitOperationResult& result) {
    isPulling_ = false;
    render();
    // Locked afresh, since the manager may have gone while the pull ran; the message is then made
    // with an empty branch name.
    const auto manager = gitManager_.lock();
    if (const auto failure =
            PullPreviewRules::failureMessage(result, manager ? manager->currentBranch() : "")) {
        // Once read, the sheet shows the repository as the failed pull left it, so that
        // the same pull is not offered again as if nothing had happened.
        alert().show(this, "Pull Failed", *failure,
                     {SheetAlert::Button{"OK", [this] { loadPreview(); }}},
                     AlertFiles::listed(result.files()));
        return;
    }
    // Read before the sheet closes: its presenter lets it go once it is dismissed.
    const auto notice = PullPreviewRules::doneNotice(result);
    // A copy and not a reference: dismiss() can lead to the sheet's destruction, so from there on
    // just the locals notice and onNotice are used. With no notice or no callback the sheet closes
    // silently.
    auto onNotice = onNotice_;
    dismiss();
    if (notice && onNotice) onNotice(*notice);
}

// Brings every part that depends on the state in line with it, so it has to follow each change of
// the flags or the preview. The rows themselves are not its work; finishLoadingPreview() sets
// those.
void PullPreviewSheet::render() {
    using Content = PullPreviewRules::Content;
    switch (content()) {
        case Content::loading:
            content_.set_visible_child("loading");
            break;
        case Content::unavailable:
            content_.set_visible_child("unavailable");
            break;
        case Content::upToDate:
            content_.set_visible_child("upToDate");
            break;
        case Content::preview:
            content_.set_visible_child("preview");
            break;
    }
    const auto subtitle = PullPreviewRules::subtitle(isLoading_, preview_);
    subtitle_->set_visible(subtitle.has_value());
    subtitle_->set_text(subtitle.value_or(""));

    const bool conflicts = PullPreviewRules::conflictsExpected(preview_);
    banner_->set_visible(conflicts);
    // preview_ is dereferenced on the strength of this test, so conflictsExpected() has to be
    // false when there is no preview.
    if (conflicts)
        bannerText_->set_text(PullPreviewRules::conflictBannerText(preview_->conflictCount));
    // Without commits the whole section goes, header included, while the files section stays and
    // shows its own count.
    commitsSection_->set_visible(preview_ && !preview_->commits.empty());
    commitCount_->set_text(std::to_string(preview_ ? preview_->commits.size() : 0));
    fileCount_->set_text(std::to_string(preview_ ? preview_->fileChanges.size() : 0));

    // Return presses the view's filled button; a pull that will meet the user's own
    // changes takes a click.
    Gtk::Button* defaultButton = nullptr;
    if (content() == Content::unavailable) defaultButton = tryAgainButton_;
    if (content() == Content::upToDate) defaultButton = doneButton_;
    // With conflicts expected, or while loading, the pointer stays null, which clears the default
    // button set by an earlier render. Otherwise Return could still press a button of a page no
    // longer showing.
    if (content() == Content::preview && !conflicts) defaultButton = pullButton_;
    setDefaultButton(defaultButton);

    pullButton_->set_sensitive(!isPulling_);
    pullIcon_->set_visible_child(isPulling_ ? "pulling" : "idle");
    pullLabel_->set_text(isPulling_ ? "Pulling..." : "Pull Updates");
    // The fill in use is not remembered, so all three are removed before one is added.
    for (const char* fill : {"vantry-pull-gray", "vantry-pull-orange", "vantry-pull-accent"})
        pullButton_->remove_css_class(fill);
    // Pulling outranks conflicts: a preview with conflicts has an orange button, which turns gray
    // while the pull runs.
    pullButton_->add_css_class(isPulling_  ? "vantry-pull-gray"
                               : conflicts ? "vantry-pull-orange"
                                           : "vantry-pull-accent");
}

}  // namespace vantry
