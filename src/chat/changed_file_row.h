#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>
#include <string_view>

#include "tracking/session_change.h"
#include "tracking/unified_diff_parser.h"

namespace vantry {

class DiffExcerptView;

// One file of the changed-files panel: a file-type badge, the file name and the file's own
// line counts, and below them, when the panel is expanded and the excerpt has arrived, the
// first removed and added lines of its diff (one drawn widget), then a divider unless it is
// the list's last row. The panel's list reuses rows: showFile() puts another file in the
// same row.
class ChangedFileRow : public Gtk::Box {
  public:
    // Lines of each kind an excerpt keeps.
    static constexpr std::size_t excerptLineLimit = 10;
    // Characters of a changed line shown before it is cut with "...".
    static constexpr std::size_t lineCharacterLimit = 60;

    ChangedFileRow();
    ~ChangedFileRow() override;

    // The badge: a short text and a colour chosen by the path's extension.
    static std::string fileTypeLabel(std::string_view path);
    static Gdk::RGBA fileTypeColor(std::string_view path);

    // "+N" and "-N", each only when its count is above 0.
    static std::optional<std::string> addedText(int added);
    static std::optional<std::string> removedText(int removed);
    // A changed line as the excerpt shows it: its first 60 characters, then "..." when it
    // had more.
    static std::string excerptLineText(std::string_view line);
    // Whether the excerpt ends with "... more changes": one of its lists reached the limit.
    static bool showsMoreChanges(const AddedAndRemovedLines& excerpt);

    // Shows the file, its excerpt (none while it has not arrived or git had nothing to say),
    // whether the excerpt may show, and whether the divider under the row is left out. An
    // excerpt already showing or hiding stays as it is: a show that changes only that goes
    // at once, and one that sets the same keeps a running animation.
    void showFile(const ChangedFile& file, const std::optional<AddedAndRemovedLines>& diffContent,
                  bool showDiff, bool last);
    // Shows or hides the excerpt, animated over the given time.
    void setShowDiff(bool show, unsigned durationMs);

    const ChangedFile& file() const { return file_; }
    // Whether the excerpt is showing (or on its way in).
    bool showsExcerpt() const;
    // The excerpt's widget while the row has an excerpt (shown or hidden); null without one.
    const DiffExcerptView* excerptView() const { return excerpt_ ? excerptView_ : nullptr; }
    bool showsDivider() const { return divider_.get_visible(); }

  private:
    void showCounts(int added, int removed);

    ChangedFile file_;
    bool hasFile_ = false;
    std::optional<AddedAndRemovedLines> excerpt_;
    std::string badgeStyle_;
    Gtk::Box line_;
    Gtk::Label badge_;
    Gtk::Label name_;
    Gtk::Box* counts_ = nullptr;
    Gtk::Revealer revealer_;
    DiffExcerptView* excerptView_ = nullptr;
    Gtk::Box divider_;
};

// The "+N -N" pair of the header and the rows.
Gtk::Box* makeLineCountPair(int added, int removed);

}  // namespace vantry
