#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "clone/folder_request.h"

namespace vantry {

// Asks the user for one folder. The start screen's folder panels go through it, so tests
// can stand in for the desktop's panel.
class FolderChooser {
  public:
    using Chosen = std::function<void(std::optional<std::string> folder)>;

    virtual ~FolderChooser() = default;

    // Shows the request over the parent (none: on its own) and calls chosen once, later,
    // with the folder's path or none when the user cancelled. Destroying the chooser drops
    // a panel still shown, and its answer with it.
    virtual void choose(Gtk::Window* parent, const FolderRequest& request, Chosen chosen) = 0;
};

}  // namespace vantry
