#pragma once

#include <gtkmm.h>

#include <functional>

#include "tracking/session_change.h"
#include "widgets/keyboard_row.h"

namespace vantry {

// One entry of the changes sheet's file list: a status dot, the file-type badge, the file
// name over its folder, the line counts and, while the pointer is over the row or the
// keyboard is in it, a discard button (which then joins the keyboard's way through). A click
// anywhere in the row selects the file. The row owns no data: it is bound to a file (again whenever
// the list shows it anew) and reports through two callbacks.
class FileListRow : public KeyboardRow, public Gtk::Box {
  public:
    FileListRow();

    void bind(const ChangedFile& file, bool isSelected, bool isLastRow,
              std::function<void()> onSelect, std::function<void()> onDiscard);

    const ChangedFile& file() const { return file_; }
    bool isSelected() const { return isSelected_; }
    bool isHovering() const { return isHovering_; }
    // The pointer entered or left the row (what the motion controller reports).
    void setHovering(bool hovering);
    // The keyboard moved into the row or out of it (what its list reports).
    void setKeyboardFocus(bool focused);
    bool hasKeyboardFocus() const { return hasKeyboardFocus_; }
    // A click in the row, as the pointer would make it.
    void click();
    Gtk::Button& discardButton() { return *discardButton_; }
    Gtk::Label& nameLabel() { return *name_; }
    Gtk::Label& folderLabel() { return *folder_; }
    Gtk::Label& addedLabel() { return *added_; }
    Gtk::Label& removedLabel() { return *removed_; }
    Gtk::Label& badgeLabel() { return *badge_; }
    Gtk::Widget& statusDot() { return *dot_; }

  private:
    void showDiscardButton();

    ChangedFile file_;
    bool isSelected_ = false;
    bool isHovering_ = false;
    bool hasKeyboardFocus_ = false;
    std::function<void()> onSelect_;
    std::function<void()> onDiscard_;

    Gtk::Box* content_;
    Gtk::Widget* dot_;
    Gtk::Label* badge_;
    Gtk::Label* name_;
    Gtk::Label* folder_;
    Gtk::Label* added_;
    Gtk::Label* removed_;
    Gtk::Button* discardButton_;
    Gtk::Widget* divider_;
};

}  // namespace vantry
