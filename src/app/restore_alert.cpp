#include "app/restore_alert.h"

#include "agent/restore_report.h"
#include "platform/main_queue.h"

namespace vantry {

void showRestoreAlert(Gtk::Window* parent, const RestoreReport& report) {
    if (!report.needsAlert()) return;
    auto* dialog = Gtk::make_managed<Gtk::MessageDialog>(
        report.alertTitle(), false,
        report.failure ? Gtk::MessageType::ERROR : Gtk::MessageType::WARNING, Gtk::ButtonsType::OK,
        true);
    if (parent) dialog->set_transient_for(*parent);
    dialog->set_secondary_text(report.alertMessage());
    dialog->signal_response().connect([dialog](int) {
        // Not from inside its own handler: the dialog goes on the next turn of the loop.
        dialog->hide();
        MainQueue::post([dialog] { dialog->destroy(); });
    });
    dialog->present();
}

}  // namespace vantry
