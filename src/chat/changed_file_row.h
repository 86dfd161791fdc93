#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>
#include <string_view>

#include "tracking/session_change.h"
#include "tracking/unified_diff_parser.h"

namespace vantry {

// One file of the changed-files panel: a file-type badge, the file name and the file's own
// line counts, and below them, when the panel is expanded and the excerpt has arrived, the
// first removed and added lines of its diff.
class ChangedFileRow : public Gtk::Box {
  public:
    // Lines of each kind an excerpt keeps.
    static constexpr std::size_t excerptLineLimit = 10;
    // Characters of a changed line shown before it is cut with "...".
    static constexpr std::size_t lineCharacterLimit = 60;

    ChangedFileRow(const ChangedFile& file, bool showDiff,
                   const std::optional<AddedAndRemovedLines>& diffContent);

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

    // Whether the excerpt is showing (for tests).
    bool showsExcerpt() const { return excerpt_ != nullptr && excerpt_->get_reveal_child(); }
    // Shows or hides the excerpt, animated over the given time.
    void setShowDiff(bool show, unsigned durationMs);

    // Updates in place: the same file's new counts, and a new (or no) excerpt, shown at once
    // when showDiff is true. The rest of the row stays as it is.
    void setFile(const ChangedFile& file);
    void setDiffContent(const std::optional<AddedAndRemovedLines>& diffContent, bool showDiff);

  private:
    Gtk::Box* line_ = nullptr;
    Gtk::Box* counts_ = nullptr;
    int added_ = 0;
    int removed_ = 0;
    Gtk::Revealer* excerpt_ = nullptr;
};

// The "+N -N" pair of the header and the rows.
Gtk::Box* makeLineCountPair(int added, int removed);

}  // namespace vantry
