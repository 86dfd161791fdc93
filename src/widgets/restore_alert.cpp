/*
 * Shows a restore report as an alert, of error type when it holds a failure and of warning type
 * otherwise.
 */
#include "widgets/restore_alert.h"

#include "agent/restore_report.h"
#include "widgets/alert.h"

namespace vantry {

void showRestoreAlert(Gtk::Window* parent, const RestoreReport& report) {
    if (!report.needsAlert()) return;
    showAlert(parent, report.alertTitle(), report.alertMessage(),
              report.failure ? Gtk::MessageType::ERROR : Gtk::MessageType::WARNING);
}

}  // namespace vantry
