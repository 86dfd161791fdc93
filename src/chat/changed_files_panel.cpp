/*
 * Keeps the list of changed files, a cache of short diff excerpts by path, and the expanded flag,
 * and feeds them to a header and a virtual list of rows. A new file list replaces files_, then the
 * header, the path index and the row count are brought into line with it, and while expanded the
 * tracker is asked for each file's diff. Answers go through cacheFileDiff, which cuts and stores
 * them and tells the list which row changed. The list then binds rows through bindRow, which reads
 * files_, the cache and the flag, so these must be up to date before the list is told.
 */
#include "chat/changed_files_panel.h"

#include <numeric>

#include "chat/changed_file_row.h"
#include "tracking/git_diff_tracker.h"
#include "tracking/session_state.h"
#include "widgets/accessible_name.h"
#include "widgets/widget_style.h"

namespace vantry {

namespace {

constexpr unsigned toggleAnimationMs = 200;

}  // namespace

ChangedFilesPanel::ChangedFilesPanel(std::vector<ChangedFile> files,
                                     std::shared_ptr<GitDiffTracker> gitDiffTracker,
                                     bool isExpanded, bool advancedMode,
                                     ExpandedChanged onExpandedChanged)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      files_(std::move(files)),
      gitDiffTracker_(gitDiffTracker),
      isExpanded_(isExpanded),
      advancedMode_(advancedMode),
      onExpandedChanged_(std::move(onExpandedChanged)),
      headerContent_(Gtk::Orientation::HORIZONTAL, 6),
      totals_(Gtk::Orientation::HORIZONTAL, 0),
      list_({.make = [](int) -> Gtk::Widget* { return Gtk::make_managed<ChangedFileRow>(); },
             .bind =
                 [this](Gtk::Widget& row, std::size_t index) {
                     // The cast holds because the make function above creates nothing but
                     // ChangedFileRow widgets.
                     bindRow(static_cast<ChangedFileRow&>(row), index);
                 }}) {
    add_css_class("vantry-changed-files");

    AccessibleName::hide(chevron_);
    chevron_.set_pixel_size(9);
    chevron_.add_css_class("vantry-changed-chevron");
    headerContent_.append(chevron_);
    title_.add_css_class("vantry-changed-title");
    title_.set_use_markup(false);
    headerContent_.append(title_);
    // A branch glyph stands for the repository.
    branch_.set_text("\u2387");
    branch_.add_css_class("vantry-changed-branch");
    headerContent_.append(branch_);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    headerContent_.append(*spacer);
    headerContent_.append(totals_);

    header_.set_child(headerContent_);
    // Announced by its title (the branch glyph and the counts are for the eye).
    AccessibleName::labelledBy(header_, {&title_});
    header_.add_css_class("vantry-changed-header");
    header_.set_cursor("pointer");
    header_.signal_clicked().connect(sigc::mem_fun(*this, &ChangedFilesPanel::toggleExpanded));
    append(header_);
    append(*makeRule());

    // The rows' heights do not follow the width: names and excerpt lines are cut to it.
    list_.setHeightsFollowWidth(false);
    list_.setPadding({.bottom = 8});
    listScroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    listScroller_.set_propagate_natural_height(true);
    listScroller_.set_child(list_);
    append(listScroller_);

    // The index and the rows are in place before any diff is asked for, so an answer can find its
    // row however soon it comes.
    refreshHeader();
    syncRows();
    if (isExpanded_) loadDiffs();
}

// list_ is a member declared after listScroller_ and so is destroyed before it. Taking it out of
// the scroller first means the scroller is not left holding a child that is going away.
ChangedFilesPanel::~ChangedFilesPanel() { listScroller_.unset_child(); }

std::string ChangedFilesPanel::titleText(std::size_t fileCount) {
    return std::to_string(fileCount) + " File" + (fileCount == 1 ? "" : "s") + " Changed";
}

void ChangedFilesPanel::setFiles(std::vector<ChangedFile> files) {
    // diffCache_ is kept, so a file that is still listed goes on showing its earlier excerpt until
    // the new answer replaces or removes it.
    files_ = std::move(files);
    refreshHeader();
    syncRows();
    if (isExpanded_) loadDiffs();
}

void ChangedFilesPanel::setGitDiffTracker(std::shared_ptr<GitDiffTracker> gitDiffTracker) {
    // Only a weak reference is kept. A tracker that has gone locks to null, so passing null after
    // that counts as no change.
    const bool changed = gitDiffTracker != gitDiffTracker_.lock();
    gitDiffTracker_ = gitDiffTracker;
    if (changed && isExpanded_) loadDiffs();
}

void ChangedFilesPanel::toggleExpanded() {
    isExpanded_ = !isExpanded_;
    // Advanced mode flips at once; the chat shows the excerpts sliding. Rows out of view
    // take the new state when they are shown.
    const unsigned duration = advancedMode_ ? 0 : toggleAnimationMs;
    // The slide has to start before rowsChanged. When a row is bound again, showFile finds the
    // wanted state already set and leaves the slide alone; in the other order it would switch the
    // excerpt at once with a duration of 0.
    for (auto* row : boundRows()) row->setShowDiff(isExpanded_, duration);
    list_.rowsChanged(0, files_.size());
    refreshHeader();
    if (onExpandedChanged_) onExpandedChanged_(isExpanded_);
    if (isExpanded_) loadDiffs();
}

void ChangedFilesPanel::loadDiffs() {
    // The lock keeps the tracker alive through the loop.
    const auto tracker = gitDiffTracker_.lock();
    if (!tracker) return;
    for (const auto& file : files_) {
        // The path is copied into the callback because files_ may have been replaced by the time
        // the answer comes. The alive test comes before any use of this, which may be gone by
        // then.
        tracker->getDiffAsync(file.path,
                              [this, alive = std::weak_ptr<bool>(alive_),
                               path = file.path](std::optional<AddedAndRemovedLines> diff) {
                                  if (alive.expired()) return;
                                  cacheFileDiff(path, diff);
                              });
    }
}

void ChangedFilesPanel::cacheFileDiff(const std::string& path,
                                      const std::optional<AddedAndRemovedLines>& diff) {
    // The answer may be for a file that has left the list since it was asked for. The cache is
    // still updated then, but there is no row to refresh.
    const auto listed = indexByPath_.find(path);
    if (!diff) {
        // erase returns how many entries it removed; 0 means the row had no excerpt, so nothing on
        // it changes.
        if (diffCache_.erase(path) > 0 && listed != indexByPath_.end())
            list_.rowsChanged(listed->second);
        return;
    }
    AddedAndRemovedLines excerpt;
    const auto limit = static_cast<std::ptrdiff_t>(ChangedFileRow::excerptLineLimit);
    const auto keep = [limit](const std::vector<std::string>& lines) {
        // The smaller of the two counts keeps the end iterator inside the vector: 25 lines give
        // 10, 3 lines give 3, an empty list gives none.
        return std::vector<std::string>(
            lines.begin(), lines.begin() + std::min<std::ptrdiff_t>(limit, std::ssize(lines)));
    };
    excerpt.added = keep(diff->added);
    excerpt.removed = keep(diff->removed);
    const auto found = diffCache_.find(path);
    // The comparison is made after the cut, so a change beyond the tenth line of each kind does
    // not refresh the row.
    if (found != diffCache_.end() && found->second == excerpt) return;
    diffCache_[path] = std::move(excerpt);
    // Only this file's row changes; out of view, only the estimate of its height.
    if (listed != indexByPath_.end()) list_.rowsChanged(listed->second);
}

void ChangedFilesPanel::setMaxListHeight(int height) {
    if (listScroller_.get_max_content_height() != height)
        listScroller_.set_max_content_height(height);
}

ChangedFileRow* ChangedFilesPanel::rowAt(std::size_t index) const {
    return static_cast<ChangedFileRow*>(list_.rowAt(index));
}

std::vector<ChangedFileRow*> ChangedFilesPanel::boundRows() const {
    std::vector<ChangedFileRow*> rows;
    for (const auto& [index, row] : list_.boundRows())
        rows.push_back(static_cast<ChangedFileRow*>(row));
    return rows;
}

std::optional<AddedAndRemovedLines> ChangedFilesPanel::excerptFor(const std::string& path) const {
    const auto found = diffCache_.find(path);
    if (found == diffCache_.end()) return std::nullopt;
    return found->second;
}

void ChangedFilesPanel::bindRow(ChangedFileRow& row, std::size_t index) const {
    // There is no range check: the index must be below files_.size(), which holds as long as the
    // list's count is set from the current files_ in syncRows.
    const auto& file = files_[index];
    // The last row goes without a divider: with 3 files that is index 2, as 2 + 1 == 3.
    row.showFile(file, excerptFor(file.path), isExpanded_, index + 1 == files_.size());
}

void ChangedFilesPanel::refreshHeader() {
    chevron_.set_from_icon_name(isExpanded_ ? "pan-down-symbolic" : "pan-end-symbolic");
    title_.set_text(titleText(files_.size()));
    // Read anew on each refresh, so a change in the repository state shows at the next file list
    // or toggle.
    branch_.set_visible(SessionState::shared().isGitRepo());
    while (auto* child = totals_.get_first_child()) totals_.remove(*child);
    const int added = std::accumulate(files_.begin(), files_.end(), 0,
                                      [](int sum, const ChangedFile& f) { return sum + f.added; });
    const int removed =
        std::accumulate(files_.begin(), files_.end(), 0,
                        [](int sum, const ChangedFile& f) { return sum + f.removed; });
    // The pair is built afresh, with the old one removed above. A total of 0 leaves its label out.
    totals_.append(*makeLineCountPair(added, removed));
}

void ChangedFilesPanel::syncRows() {
    indexByPath_.clear();
    // Built again from nothing, since a new list can move or drop any path. If a path came twice,
    // the later index would stand.
    for (std::size_t i = 0; i < files_.size(); ++i) indexByPath_[files_[i].path] = i;
    // Every row shown is bound again: new counts, order and last row.
    list_.setCount(files_.size());
}

}  // namespace vantry
