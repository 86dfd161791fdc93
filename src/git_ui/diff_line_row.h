#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <string>

#include "tracking/unified_diff_parser.h"

namespace vantry {

class DiffListing;

// One line of the unified diff view, drawn by the row itself: the old and the new line
// number right-aligned in two frames 40 wide, 8 of space, the prefix centred in a frame 16
// wide, then the line's shown text and, for a line longer than is shown, the notice of the
// characters left out; all on the background of the line's kind, padded 1 above and below
// and 4 left and right. Its texts are laid out when it is bound and kept, so that a redraw
// lays out nothing. The diff view makes these only for the lines in view and binds them
// again as it scrolls.
class DiffLineRow : public Gtk::Widget {
  public:
    static constexpr int numberWidth = 40;
    static constexpr int numbersGap = 8;
    static constexpr int prefixWidth = 16;
    static constexpr int horizontalPadding = 4;
    static constexpr int verticalPadding = 1;
    // Where the line's text starts in the row.
    static constexpr int textStart = horizontalPadding + 2 * numberWidth + numbersGap + prefixWidth;

    DiffLineRow();

    // Shows the listing's line.
    void bind(const DiffListing& listing, std::size_t index);

    // What the row shows, for tests.
    DiffLineType type() const { return type_; }
    const std::string& oldNumberText() const { return oldNumber_; }
    const std::string& newNumberText() const { return newNumber_; }
    const std::string& prefixText() const { return prefix_; }
    const std::string& lineText() const { return text_; }
    // "... N more characters", or empty.
    const std::string& hiddenText() const { return hidden_; }

    // The width of a row whose text and notice hold that many characters, for a list that
    // is as wide as its widest line.
    static int widthFor(Gtk::Widget& widget, std::size_t characters);

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    DiffLineType type_ = DiffLineType::context;
    std::string oldNumber_, newNumber_, prefix_, text_, hidden_;
    Glib::RefPtr<Pango::Layout> oldNumberLayout_, newNumberLayout_, prefixLayout_, textLayout_;
    int textWidth_ = 0;
    int height_ = 0;
};

}  // namespace vantry
