/*
 * Shows the files it is given as rows, or a "No matching files" line when there are none, and
 * hands the chosen one to onSelect_. Row handlers carry positions rather than files, so files_ and
 * rows_ have to stay in step, which setFiles ensures by rebuilding the rows at once. No copy of
 * the highlight's index is kept here: each method asks selectedIndex_ when it needs it.
 */
#include "chat/mention_popover.h"

#include "chat/file_row.h"
#include "platform/app_notifications.h"
#include "platform/main_queue.h"
#include "widgets/accessible_name.h"
#include "widgets/scroll_animation.h"

namespace vantry {

namespace {

constexpr std::chrono::milliseconds highlightScroll{80};

}  // namespace

MentionPopover::MentionPopover(std::function<int()> selectedIndex,
                               std::function<void(int)> setSelectedIndex,
                               std::function<void(const ProjectFile&)> onSelect)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      selectedIndex_(std::move(selectedIndex)),
      setSelectedIndex_(std::move(setSelectedIndex)),
      onSelect_(std::move(onSelect)),
      empty_(Gtk::Orientation::HORIZONTAL, 6),
      list_(Gtk::Orientation::VERTICAL, 1),
      scroll_(std::make_unique<ScrollAnimation>(scroller_)) {
    add_css_class("vantry-mention-popover");
    set_size_request(width, -1);

    empty_.add_css_class("vantry-mention-empty");
    auto* icon = Gtk::make_managed<Gtk::Image>();
    AccessibleName::hide(*icon);
    icon->set_from_icon_name("dialog-question-symbolic");
    icon->set_pixel_size(14);
    empty_.append(*icon);
    auto* text = Gtk::make_managed<Gtk::Label>("No matching files");
    empty_.append(*text);
    append(empty_);

    list_.set_margin_top(4);
    list_.set_margin_bottom(4);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_propagate_natural_height(true);
    scroller_.set_max_content_height(maxListHeight);
    scroller_.set_child(list_);
    append(scroller_);

    rebuildRows();
}

// The subscription's callback holds a bare this, so it must end here; clicks still queued are
// stopped by alive_ expiring.
MentionPopover::~MentionPopover() { selectCurrentObserver_.disconnect(); }

// Rows are rebuilt before clamping, so a host that answers setSelectedIndex_ by calling
// selectedIndexChanged finds rows that match files_. With an unchanged count the clamp is skipped,
// since an index that was in range still is.
void MentionPopover::setFiles(std::vector<ProjectFile> files) {
    const bool countChanged = files.size() != files_.size();
    files_ = std::move(files);
    rebuildRows();
    if (countChanged && present_) clampSelection();
}

// Repeating the current value does nothing, so showing twice cannot subscribe twice and pick twice
// for one notification.
void MentionPopover::setPresent(bool present) {
    if (present == present_) return;
    present_ = present;
    if (present) {
        selectCurrentObserver_ =
            AppNotification::mentionSelectCurrent.observe([this] { selectCurrent(); });
        clampSelection();
    } else {
        selectCurrentObserver_.disconnect();
    }
}

void MentionPopover::selectCurrent() {
    const int index = selectedIndex_();
    if (index < 0 || index >= static_cast<int>(files_.size())) return;
    // A copy: the pick may replace the list.
    const ProjectFile file = files_[static_cast<std::size_t>(index)];
    onSelect_(file);
}

// Runs from the main queue after a click, by which time the list may have shrunk, so a position
// past the end is ignored.
void MentionPopover::clickRow(std::size_t index) {
    if (index >= files_.size()) return;
    const ProjectFile file = files_[index];
    onSelect_(file);
}

void MentionPopover::hoverRow(std::size_t index) {
    if (index >= files_.size()) return;
    setSelectedIndex_(static_cast<int>(index));
}

void MentionPopover::selectedIndexChanged() {
    const int index = selectedIndex_();
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i]->setSelected(static_cast<int>(i) == index);
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    // The row is looked up each time the callback runs, since rebuildRows may have replaced the
    // widgets by then; null means the list has become too short.
    scroll_->scrollTo(
        [this, index]() -> Gtk::Widget* {
            return index < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(index)]
                                                          : nullptr;
        },
        ScrollAnimation::Anchor::center, highlightScroll);
}

// With 3 files an index of 5 becomes 2; with none, an index of 0 or more is written as 0. A
// negative index is left as it is.
void MentionPopover::clampSelection() {
    const int count = static_cast<int>(files_.size());
    if (selectedIndex_() >= count) setSelectedIndex_(count > 0 ? count - 1 : 0);
}

void MentionPopover::rebuildRows() {
    while (auto* child = list_.get_first_child()) list_.remove(*child);
    // These raw pointers do not keep the removed rows alive, so they are dropped before new ones
    // are added.
    rows_.clear();
    const int selected = selectedIndex_();
    for (std::size_t i = 0; i < files_.size(); ++i) {
        auto* row = Gtk::make_managed<FileRow>(files_[i], static_cast<int>(i) == selected);
        auto click = Gtk::GestureClick::create();
        // The pick replaces this list, so it runs after the click's own handling.
        click->signal_released().connect([this, i](int, double, double) {
            MainQueue::post([this, i, alive = std::weak_ptr<bool>(alive_)] {
                if (!alive.expired()) clickRow(i);
            });
        });
        row->add_controller(click);
        auto motion = Gtk::EventControllerMotion::create();
        motion->signal_enter().connect([this, i](double, double) { hoverRow(i); });
        row->add_controller(motion);
        rows_.push_back(row);
        list_.append(*row);
    }
    // Exactly one of the two is visible, decided by the same test.
    empty_.set_visible(files_.empty());
    scroller_.set_visible(!files_.empty());
}

}  // namespace vantry
