#include "git_ui/unified_diff_view.h"

#include "platform/main_queue.h"
#include "platform/thread_pool.h"
#include "tracking/git_diff_tracker.h"
#include "tracking/unified_diff_parser.h"
#include "tracking/working_tree_diff.h"

namespace vantry {

std::string_view UnifiedDiffView::LoadedDiff::line(std::size_t index) const {
    const std::size_t start = lineStarts[index];
    const std::size_t end =
        index + 1 < lineStarts.size() ? lineStarts[index + 1] - 1 : diff.text.size();
    return std::string_view(diff.text).substr(start, end - start);
}

UnifiedDiffView::UnifiedDiffView(std::weak_ptr<GitDiffTracker> gitDiffTracker)
    : gitDiffTracker_(std::move(gitDiffTracker)),
      lines_([this](DiffLineRow& row, std::size_t index) {
          if (!shown_ || index >= shown_->lineCount()) return;
          row.bind(shown_->line(index), shown_->diff.lineTypes[index],
                   static_cast<int>(shown_->diff.numbersEnd()),
                   static_cast<int>(shown_->diff.contentStart()));
      }) {
    add_css_class("vantry-diff-view");
    lines_.add_css_class("vantry-unified-diff");
    lines_.set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::AUTOMATIC);
    lines_.set_hexpand(true);
    lines_.set_vexpand(true);
    lines_.list().setPadding({12, 12, 12, 12});
    lines_.list().setHeightsFollowWidth(false);

    unavailable_.set_text("Unable to load diff");
    unavailable_.add_css_class("vantry-diff-unavailable");
    unavailable_.set_halign(Gtk::Align::START);
    unavailable_.set_valign(Gtk::Align::START);
    // The platform's default padding, inside the pane's own 12.
    unavailable_.set_margin(12 + 8);

    add(empty_, "nothing");
    add(lines_, "diff");
    add(unavailable_, "unavailable");
    set_visible_child(empty_);
}

UnifiedDiffView::~UnifiedDiffView() = default;

UnifiedDiffView::Shown UnifiedDiffView::shown() const {
    const auto* child = get_visible_child();
    if (child == &lines_) return Shown::diff;
    if (child == &unavailable_) return Shown::unavailable;
    return Shown::nothing;
}

const UnifiedDiffView::LoadedDiff* UnifiedDiffView::shownDiff() const {
    return shown() == Shown::diff ? shown_.get() : nullptr;
}

void UnifiedDiffView::setFilePath(const std::string& filePath) {
    filePath_ = filePath;
    if (!results_.contains(filePath) && !loading_.contains(filePath)) startLoad(filePath);
    showCurrent();
}

std::optional<UnifiedDiffView::LoadedDiff> UnifiedDiffView::loadDiff(const std::string& folder,
                                                                     const std::string& filePath) {
    // GitRunner gives every git child GIT_LITERAL_PATHSPECS, so the path names that one
    // file even when it reads like a pattern (app/[id]/page.tsx).
    const std::string text = WorkingTreeDiff::unifiedDiff(folder, filePath);
    if (text.empty()) return std::nullopt;
    LoadedDiff loaded{DiffText::render(UnifiedDiffParser::parseUnifiedDiff(text)), {}};
    loaded.lineStarts.reserve(loaded.lineCount());
    if (loaded.lineCount() > 0) loaded.lineStarts.push_back(0);
    for (std::size_t at = loaded.diff.text.find('\n'); at != std::string::npos;
         at = loaded.diff.text.find('\n', at + 1))
        loaded.lineStarts.push_back(at + 1);
    return loaded;
}

void UnifiedDiffView::startLoad(const std::string& filePath) {
    loading_.insert(filePath);
    auto done =
        lifetime_.guard([this, filePath](Result result) { store(filePath, std::move(result)); });
    // The tracker's folder is read on the worker: the tracker answers through its own queue,
    // which may be busy with git for a while.
    ThreadPool::shared().run([tracker = gitDiffTracker_, filePath, done]() mutable {
        Result result;
        if (auto owner = tracker.lock()) {
            if (auto folder = owner->projectPath()) {
                owner.reset();
                if (auto loaded = loadDiff(*folder, filePath))
                    result = std::make_shared<const LoadedDiff>(std::move(*loaded));
            }
        }
        MainQueue::post([done, result]() mutable { done(std::move(result)); });
    });
}

void UnifiedDiffView::store(const std::string& filePath, Result result) {
    loading_.erase(filePath);
    results_[filePath] = std::move(result);
    if (filePath == filePath_) showCurrent();
    if (onResult_) onResult_(filePath);
}

void UnifiedDiffView::showCurrent() {
    const auto found = results_.find(filePath_);
    if (found == results_.end()) {
        set_visible_child(empty_);
        return;
    }
    if (!found->second) {
        set_visible_child(unavailable_);
        return;
    }
    if (shown_ != found->second) {
        shown_ = found->second;
        // A new list of rows, from the top.
        lines_.setCount(shown_->lineCount());
        lines_.get_vadjustment()->set_value(0);
        lines_.get_hadjustment()->set_value(0);
    }
    set_visible_child(lines_);
}

}  // namespace vantry
