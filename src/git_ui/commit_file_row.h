#pragma once

#include <gtkmm.h>

#include "git_ui/file_type_tile.h"
#include "tracking/session_change.h"

namespace vantry {

// One changed file in the commit sheet's list: its type tile, its name over its whole
// path, and its added and removed line counts (each only from 1 on); below it a divider,
// indented past the tile, unless it is the list's last row. Made empty, then bound to a
// file, again whenever the list reuses it. It has no action.
class CommitFileRow : public Gtk::Box {
  public:
    CommitFileRow();

    void bind(const ChangedFile& file, bool isLastRow);

    // For tests.
    FileTypeTile& tile() { return tile_; }
    Gtk::Label& nameLabel() { return *name_; }
    Gtk::Label& pathLabel() { return *path_; }
    Gtk::Label& addedLabel() { return *added_; }
    Gtk::Label& removedLabel() { return *removed_; }
    Gtk::Widget& divider() { return *divider_; }

  private:
    FileTypeTile tile_;
    Gtk::Label* name_ = nullptr;
    Gtk::Label* path_ = nullptr;
    Gtk::Label* added_ = nullptr;
    Gtk::Label* removed_ = nullptr;
    Gtk::Widget* divider_ = nullptr;
};

}  // namespace vantry
