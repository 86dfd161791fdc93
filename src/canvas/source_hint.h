#pragma once

#include <gtkmm.h>

#include "inspect/source_location.h"

namespace vantry {

// The small dark label under a hovered element with its source file name and line. Unlike
// the highlight it keeps the pointer: clicks on it do not reach the page.
class SourceHint : public Gtk::Label {
  public:
    SourceHint();

    void setSource(const SourceLocation& source);
};

}  // namespace vantry
