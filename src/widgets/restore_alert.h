#pragma once

#include <gtkmm.h>

namespace vantry {

struct RestoreReport;

// After an undo or redo: one alert naming the files it left alone or the file it could not
// write. Nothing is shown when there is nothing to say. The alert is modal over parent
// (when given) and goes away when answered.
void showRestoreAlert(Gtk::Window* parent, const RestoreReport& report);

}  // namespace vantry
