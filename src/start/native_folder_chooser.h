#pragma once

#include "start/folder_chooser.h"

namespace vantry {

// The desktop's own folder panel (through the portal where there is one), modal over the
// window. One panel at a time: a request while one is shown is answered with none.
class NativeFolderChooser : public FolderChooser {
  public:
    ~NativeFolderChooser() override;

    void choose(Gtk::Window* parent, const FolderRequest& request, Chosen chosen) override;

  private:
    Glib::RefPtr<Gtk::FileChooserNative> panel_;
};

}  // namespace vantry
