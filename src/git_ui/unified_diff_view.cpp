#include "git_ui/unified_diff_view.h"

#include "git_rules/diff_listing_builder.h"
#include "platform/main_queue.h"
#include "platform/thread_pool.h"
#include "tracking/git_diff_tracker.h"
#include "tracking/working_tree_diff.h"

namespace vantry {

UnifiedDiffView::UnifiedDiffView(std::weak_ptr<GitDiffTracker> gitDiffTracker)
    : gitDiffTracker_(std::move(gitDiffTracker)),
      lines_([this](DiffLineRow& row, std::size_t index) {
          if (shown_ && index < shown_->lineCount()) row.bind(*shown_, index);
      }) {
    add_css_class("vantry-diff-view");
    lines_.add_css_class("vantry-unified-diff");
    lines_.setAccessibleName("Diff");
    lines_.set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::AUTOMATIC);
    lines_.set_hexpand(true);
    lines_.set_vexpand(true);
    lines_.list().setPadding({12, 12, 12, 12});
    lines_.list().setHeightsFollowWidth(false);

    for (auto [label, text] :
         {std::pair{&binary_, "Binary file"}, std::pair{&unavailable_, "Unable to load diff"}}) {
        label->set_text(text);
        label->add_css_class("vantry-diff-unavailable");
        label->set_halign(Gtk::Align::START);
        label->set_valign(Gtk::Align::START);
        // The platform's default padding, inside the pane's own 12.
        label->set_margin(12 + 8);
    }

    add(empty_, "nothing");
    add(lines_, "diff");
    add(binary_, "binary");
    add(unavailable_, "unavailable");
    set_visible_child(empty_);
}

UnifiedDiffView::~UnifiedDiffView() = default;

UnifiedDiffView::Shown UnifiedDiffView::shown() const {
    const auto* child = get_visible_child();
    if (child == &lines_) return Shown::diff;
    if (child == &binary_) return Shown::binary;
    if (child == &unavailable_) return Shown::unavailable;
    return Shown::nothing;
}

const DiffListing* UnifiedDiffView::shownDiff() const {
    return shown() == Shown::diff ? shown_.get() : nullptr;
}

void UnifiedDiffView::setFilePath(const std::string& filePath) {
    filePath_ = filePath;
    if (!results_.contains(filePath) && !loading_.contains(filePath)) startLoad(filePath);
    showCurrent();
}

std::optional<DiffListing> UnifiedDiffView::loadDiff(const std::string& folder,
                                                     const std::string& filePath) {
    // git's output is read as it arrives and only the start of each line is kept, so a file
    // of one enormous line costs what is shown of it. GitRunner gives every git child
    // GIT_LITERAL_PATHSPECS, so the path names that one file even when it reads like a
    // pattern (app/[id]/page.tsx).
    DiffListingBuilder builder;
    WorkingTreeDiff::unifiedDiff(folder, filePath,
                                 [&builder](std::string_view bytes) { builder.append(bytes); });
    if (builder.bytesRead() == 0) return std::nullopt;
    return builder.finish();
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
                    result = std::make_shared<const DiffListing>(std::move(*loaded));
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
    if (found->second->binary()) {
        set_visible_child(binary_);
        return;
    }
    if (shown_ != found->second) {
        shown_ = found->second;
        // A new list of rows, from the top, as wide as its widest line.
        lines_.list().setContentWidth(DiffLineRow::widthFor(*this, shown_->widestLine()));
        lines_.setCount(shown_->lineCount());
        lines_.get_vadjustment()->set_value(0);
        lines_.get_hadjustment()->set_value(0);
    }
    set_visible_child(lines_);
}

}  // namespace vantry
