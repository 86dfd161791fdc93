#pragma once

#include <gtkmm.h>

#include "git/pull_preview.h"
#include "widgets/keyboard_row.h"

namespace vantry {

// One incoming file change in the incoming-updates sheet: the kind of change as a coloured
// symbol and label, the file name over its folder, and, when the user has changed the same
// file, an orange "You changed this" badge on an orange-tinted row. Bound to a change, again
// whenever its list shows it anew; a divider follows every row but the last.
class FileChangeRow : public KeyboardRow, public Gtk::Box {
  public:
    FileChangeRow();

    void bind(const IncomingFileChange& file, bool isLastRow);

    Gtk::Image& statusIcon() { return *icon_; }
    Gtk::Label& nameLabel() { return *name_; }
    Gtk::Label& folderLabel() { return *folder_; }
    Gtk::Label& statusLabel() { return *status_; }
    Gtk::Widget& localChangeBadge() { return *badge_; }
    Gtk::Widget& content() { return *content_; }
    bool hasDivider() const { return divider_->get_visible(); }

  private:
    Gtk::Box* content_;
    Gtk::Image* icon_;
    Gtk::Label* name_;
    Gtk::Widget* badge_;
    Gtk::Label* folder_;
    Gtk::Label* status_;
    Gtk::Widget* divider_;
};

}  // namespace vantry
