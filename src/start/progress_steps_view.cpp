/*
 * Keeps a fixed pair of status rows, added once in order, so that show refills them in place
 * without rebuilding anything.
 */
#include "start/progress_steps_view.h"

namespace vantry {

ProgressStepsView::ProgressStepsView() : Gtk::Box(Gtk::Orientation::VERTICAL, 10) {
    set_size_request(180, -1);
    set_halign(Gtk::Align::CENTER);
    for (auto& row : rows_) append(row);
}

void ProgressStepsView::show(const std::array<StepRow, 2>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) rows_[i].show(rows[i]);
}

}  // namespace vantry
