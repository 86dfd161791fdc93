#pragma once

#include <gtkmm.h>

#include <array>

#include "start/status_row.h"

namespace vantry {

// The two checklist rows that follow a project through detection and installing, or
// through detection and the server's start.
class ProgressStepsView : public Gtk::Box {
  public:
    ProgressStepsView();

    void show(const std::array<StepRow, 2>& rows);

    StatusRow& row(std::size_t index) { return rows_.at(index); }

  private:
    std::array<StatusRow, 2> rows_;
};

}  // namespace vantry
