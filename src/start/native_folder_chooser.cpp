/*
 * Shows one native folder panel at a time and reports the answer through the chosen callback.
 * panel_ doubles as the busy flag: it is set from choose until the response arrives.
 */
#include "start/native_folder_chooser.h"

#include "platform/main_queue.h"

namespace vantry {

NativeFolderChooser::~NativeFolderChooser() {
    if (panel_) panel_->hide();
}

void NativeFolderChooser::choose(Gtk::Window* parent, const FolderRequest& request, Chosen chosen) {
    if (panel_) {
        // Posted rather than called here, so the callback does not run before choose has returned.
        MainQueue::post([chosen] { chosen(std::nullopt); });
        return;
    }
    const auto action = Gtk::FileChooser::Action::SELECT_FOLDER;
    panel_ = parent ? Gtk::FileChooserNative::create(request.title, *parent, action,
                                                     request.acceptLabel, "Cancel")
                    : Gtk::FileChooserNative::create(request.title, action, request.acceptLabel,
                                                     "Cancel");
    panel_->set_modal(true);
    panel_->set_select_multiple(false);
    panel_->set_create_folders(request.createFolders);
    panel_->signal_response().connect([this, chosen](int response) {
        // The panel goes once its answer is read; not from inside its own handler.
        auto panel = std::move(panel_);
        // The empty task matters for its capture: it holds a reference to the panel until the
        // queue has run it.
        MainQueue::post([panel] {});
        std::optional<std::string> folder;
        if (response == Gtk::ResponseType::ACCEPT) {
            // A chosen folder without a local path counts as no folder.
            if (auto file = panel->get_file(); file && !file->get_path().empty())
                folder = file->get_path();
        }
        chosen(folder);
    });
    panel_->show();
}

}  // namespace vantry
