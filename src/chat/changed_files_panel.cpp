#include "chat/changed_files_panel.h"

#include <numeric>

#include "chat/changed_file_row.h"
#include "tracking/git_diff_tracker.h"
#include "tracking/session_state.h"

namespace vantry {

namespace {

constexpr unsigned toggleAnimationMs = 200;

Gtk::Widget* makeRule(const char* cssClass) {
    auto* rule = Gtk::make_managed<Gtk::Box>();
    rule->add_css_class(cssClass);
    rule->set_size_request(-1, 1);
    return rule;
}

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
      list_(Gtk::Orientation::VERTICAL, 0) {
    add_css_class("vantry-changed-files");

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
    header_.add_css_class("vantry-changed-header");
    header_.set_cursor("pointer");
    header_.signal_clicked().connect(sigc::mem_fun(*this, &ChangedFilesPanel::toggleExpanded));
    append(header_);
    append(*makeRule("vantry-rule"));

    list_.add_css_class("vantry-changed-list");
    append(list_);

    refreshHeader();
    syncRows();
    if (isExpanded_) loadDiffs();
}

ChangedFilesPanel::~ChangedFilesPanel() = default;

std::string ChangedFilesPanel::titleText(std::size_t fileCount) {
    return std::to_string(fileCount) + " File" + (fileCount == 1 ? "" : "s") + " Changed";
}

void ChangedFilesPanel::setFiles(std::vector<ChangedFile> files) {
    files_ = std::move(files);
    refreshHeader();
    syncRows();
    if (isExpanded_) loadDiffs();
}

void ChangedFilesPanel::setGitDiffTracker(std::shared_ptr<GitDiffTracker> gitDiffTracker) {
    const bool changed = gitDiffTracker != gitDiffTracker_.lock();
    gitDiffTracker_ = gitDiffTracker;
    if (changed && isExpanded_) loadDiffs();
}

void ChangedFilesPanel::toggleExpanded() {
    isExpanded_ = !isExpanded_;
    // Advanced mode flips at once; the chat shows the excerpts sliding.
    const unsigned duration = advancedMode_ ? 0 : toggleAnimationMs;
    for (auto* row : rows_) row->setShowDiff(isExpanded_, duration);
    refreshHeader();
    if (onExpandedChanged_) onExpandedChanged_(isExpanded_);
    if (isExpanded_) loadDiffs();
}

void ChangedFilesPanel::loadDiffs() {
    const auto tracker = gitDiffTracker_.lock();
    if (!tracker) return;
    for (const auto& file : files_) {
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
    const auto entry = rowsByPath_.find(path);
    ChangedFileRow* row = entry == rowsByPath_.end() ? nullptr : entry->second.row;
    if (!diff) {
        if (diffCache_.erase(path) > 0 && row) row->setDiffContent(std::nullopt, isExpanded_);
        return;
    }
    AddedAndRemovedLines excerpt;
    const auto limit = static_cast<std::ptrdiff_t>(ChangedFileRow::excerptLineLimit);
    const auto keep = [limit](const std::vector<std::string>& lines) {
        return std::vector<std::string>(
            lines.begin(), lines.begin() + std::min<std::ptrdiff_t>(limit, std::ssize(lines)));
    };
    excerpt.added = keep(diff->added);
    excerpt.removed = keep(diff->removed);
    const auto found = diffCache_.find(path);
    if (found != diffCache_.end() && found->second == excerpt) return;
    if (row) row->setDiffContent(excerpt, isExpanded_);
    diffCache_[path] = std::move(excerpt);
}

void ChangedFilesPanel::refreshHeader() {
    chevron_.set_from_icon_name(isExpanded_ ? "pan-down-symbolic" : "pan-end-symbolic");
    title_.set_text(titleText(files_.size()));
    branch_.set_visible(SessionState::shared().isGitRepo());
    while (auto* child = totals_.get_first_child()) totals_.remove(*child);
    const int added = std::accumulate(files_.begin(), files_.end(), 0,
                                      [](int sum, const ChangedFile& f) { return sum + f.added; });
    const int removed =
        std::accumulate(files_.begin(), files_.end(), 0,
                        [](int sum, const ChangedFile& f) { return sum + f.removed; });
    totals_.append(*makeLineCountPair(added, removed));
}

void ChangedFilesPanel::syncRows() {
    std::unordered_map<std::string, RowEntry> kept;
    rows_.clear();
    Gtk::Widget* previous = nullptr;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const auto& file = files_[i];
        RowEntry entry;
        if (auto found = rowsByPath_.find(file.path); found != rowsByPath_.end()) {
            entry = found->second;
            rowsByPath_.erase(found);
            entry.row->setFile(file);
        } else {
            const auto cached = diffCache_.find(file.path);
            entry.row = Gtk::make_managed<ChangedFileRow>(
                file, isExpanded_,
                cached == diffCache_.end() ? std::nullopt : std::optional(cached->second));
            entry.divider = makeRule("vantry-row-divider");
            entry.divider->set_margin_start(14);
            list_.append(*entry.row);
            list_.append(*entry.divider);
        }
        // Each row and its divider move behind the previous pair unless already there.
        if (entry.row->get_prev_sibling() != previous) {
            if (previous) {
                list_.reorder_child_after(*entry.row, *previous);
            } else {
                list_.reorder_child_at_start(*entry.row);
            }
        }
        if (entry.row->get_next_sibling() != entry.divider)
            list_.reorder_child_after(*entry.divider, *entry.row);
        entry.divider->set_visible(i + 1 < files_.size());
        previous = entry.divider;
        rows_.push_back(entry.row);
        kept[file.path] = entry;
    }
    // What is left behind the last pair belongs to files no longer listed.
    while (auto* stale = previous ? previous->get_next_sibling() : list_.get_first_child())
        list_.remove(*stale);
    rowsByPath_ = std::move(kept);
}

}  // namespace vantry
