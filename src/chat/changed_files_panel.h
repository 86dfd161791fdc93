#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tracking/session_change.h"
#include "tracking/unified_diff_parser.h"
#include "widgets/virtual_list.h"

namespace vantry {

class ChangedFileRow;
class GitDiffTracker;

// The top of the chat panel: a header button with the number of changed files and the
// summed line counts, which expands and collapses the list, then one row per file. While
// expanded, each row shows a short excerpt of the file's diff against the session's
// baseline, fetched from the diff tracker and kept here per path.
//
// The expanded flag belongs to the chat panel, so that it outlives this panel when the
// list empties: the panel starts with the chat panel's value and reports each flip.
//
// Unlike a cache that keeps the first excerpt for ever, excerpts follow the files: each new
// file list (which the session publishes after every change on disk) asks the tracker
// again, and the tracker answers from its own cache unless the file changed.
//
// The rows stand in a list of our own inside the panel: only the files in view and a bounded
// margin have a row widget, each excerpt is one drawn widget, and an answer for a file out
// of view only corrects the list's estimate of its height. The list shows all rows up to the
// height the chat panel allows it (setMaxListHeight), and scrolls beyond that.
class ChangedFilesPanel : public Gtk::Box {
  public:
    using ExpandedChanged = std::function<void(bool)>;

    ChangedFilesPanel(std::vector<ChangedFile> files,
                      std::shared_ptr<GitDiffTracker> gitDiffTracker, bool isExpanded,
                      bool advancedMode, ExpandedChanged onExpandedChanged);
    ~ChangedFilesPanel() override;

    // "1 File Changed", "2 Files Changed".
    static std::string titleText(std::size_t fileCount);

    // A new list from the session (same order rules); refreshes excerpts while expanded.
    void setFiles(std::vector<ChangedFile> files);
    void setGitDiffTracker(std::shared_ptr<GitDiffTracker> gitDiffTracker);
    void setAdvancedMode(bool advancedMode) { advancedMode_ = advancedMode; }

    // The header button's action.
    void toggleExpanded();
    bool isExpanded() const { return isExpanded_; }

    // Asks the tracker for every listed file's excerpt.
    void loadDiffs();
    // Keeps the first lines of the tracker's answer for the path; none forgets the path's
    // excerpt (the file no longer differs, or the tracker could not tell).
    void cacheFileDiff(const std::string& path, const std::optional<AddedAndRemovedLines>& diff);

    // The tallest the list of rows grows before it scrolls; -1: as tall as its rows.
    void setMaxListHeight(int height);

    const std::map<std::string, AddedAndRemovedLines>& diffCache() const { return diffCache_; }
    const std::vector<ChangedFile>& files() const { return files_; }
    Gtk::Button& headerButton() { return header_; }
    Gtk::Label& titleLabel() { return title_; }
    // The row of the file at the index, while it is in or near the view; null otherwise.
    ChangedFileRow* rowAt(std::size_t index) const;
    // The rows that have a widget now (those in view and the margin the list keeps around
    // it), in list order.
    std::vector<ChangedFileRow*> boundRows() const;
    VirtualList& list() { return list_; }
    Gtk::ScrolledWindow& listScroller() { return listScroller_; }
    // The branch mark shows while the session's project is a git repository.
    bool showsBranchMark() const { return branch_.get_visible(); }

  private:
    void refreshHeader();
    void syncRows();
    void bindRow(ChangedFileRow& row, std::size_t index) const;
    std::optional<AddedAndRemovedLines> excerptFor(const std::string& path) const;

    std::vector<ChangedFile> files_;
    std::weak_ptr<GitDiffTracker> gitDiffTracker_;
    bool isExpanded_;
    bool advancedMode_;
    ExpandedChanged onExpandedChanged_;
    std::map<std::string, AddedAndRemovedLines> diffCache_;
    // Tracker answers that arrive after the panel is gone are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    Gtk::Button header_;
    Gtk::Box headerContent_;
    Gtk::Image chevron_;
    Gtk::Label title_;
    Gtk::Label branch_;
    Gtk::Box totals_;
    Gtk::ScrolledWindow listScroller_;
    VirtualList list_;
    std::unordered_map<std::string, std::size_t> indexByPath_;
};

}  // namespace vantry
