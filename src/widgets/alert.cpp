#include "widgets/alert.h"

#include "platform/main_queue.h"

namespace vantry {

Gtk::MessageDialog& showAlert(Gtk::Window* parent, const Glib::ustring& title,
                              const Glib::ustring& detail, Gtk::MessageType type) {
    auto* dialog =
        Gtk::make_managed<Gtk::MessageDialog>(title, false, type, Gtk::ButtonsType::OK, true);
    if (parent) dialog->set_transient_for(*parent);
    dialog->set_secondary_text(detail);
    releaseWhenAnswered(*dialog);
    dialog->present();
    return *dialog;
}

void releaseWhenAnswered(Gtk::Dialog& dialog) {
    dialog.set_hide_on_close(true);
    dialog.signal_response().connect([dialog = &dialog](int) {
        // Not from inside its own handler: the dialog goes on the next turn of the loop.
        dialog->hide();
        MainQueue::post([dialog] { dialog->destroy(); });
    });
}

}  // namespace vantry
