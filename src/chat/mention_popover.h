#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <vector>

#include "project/project_file.h"

namespace vantry {

class FileRow;
class ScrollAnimation;

// The floating list of project files above the chat input while an "@" mention is typed:
// the index's best files for the query, one highlighted row that follows the pointer and
// the arrow keys, and the pick of a file by a click or by Return or Tab in the input (which
// reach it as the "mentionSelectCurrent" notification).
//
// The highlighted row belongs to the host (shared with the mention field): the popover
// reads it through `selectedIndex`, writes it through `setSelectedIndex`, and is told of the
// host's own changes through selectedIndexChanged.
class MentionPopover : public Gtk::Box {
  public:
    static constexpr int width = 260;
    static constexpr int maxListHeight = 220;

    MentionPopover(std::function<int()> selectedIndex, std::function<void(int)> setSelectedIndex,
                   std::function<void(const ProjectFile&)> onSelect);
    ~MentionPopover() override;

    // A new list of files (the search result for the current query).
    void setFiles(std::vector<ProjectFile> files);
    // The host shows or hides the popover; it answers "mentionSelectCurrent" only while
    // shown, and keeps the highlight inside the list when it appears.
    void setPresent(bool present);
    // The host moved the highlight: redraw it and scroll it to the middle.
    void selectedIndexChanged();

    // The notification's action: picks the highlighted file, when it is a row of the list.
    void selectCurrent();

    const std::vector<ProjectFile>& files() const { return files_; }
    const std::vector<FileRow*>& rows() const { return rows_; }
    bool showsEmptyState() const { return empty_.get_visible(); }
    // A click on a row, as the pointer does it.
    void clickRow(std::size_t index);
    // The pointer entering a row.
    void hoverRow(std::size_t index);

  private:
    void rebuildRows();
    void clampSelection();

    std::function<int()> selectedIndex_;
    std::function<void(int)> setSelectedIndex_;
    std::function<void(const ProjectFile&)> onSelect_;
    std::vector<ProjectFile> files_;
    bool present_ = false;
    sigc::connection selectCurrentObserver_;

    Gtk::Box empty_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box list_;
    std::vector<FileRow*> rows_;
    std::unique_ptr<ScrollAnimation> scroll_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantry
