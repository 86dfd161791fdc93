#pragma once

#include <gtkmm.h>

#include <string_view>

#include "tracking/unified_diff_parser.h"

namespace vantry {

// One line of the unified diff view: the old and new line numbers, the prefix and the
// line's text, one label coloured in three runs, on the background of the line's kind. The
// diff view makes these only for the lines in view and binds them again as it scrolls.
class DiffLineRow : public Gtk::Label {
  public:
    DiffLineRow();

    // The line as laid out by DiffText: the numbers end and the content starts at the given
    // byte offsets (the numbers and prefix are ASCII).
    void bind(std::string_view line, DiffLineType type, int numbersEnd, int contentStart);

    DiffLineType type() const { return type_; }

  private:
    DiffLineType type_ = DiffLineType::context;
};

}  // namespace vantry
