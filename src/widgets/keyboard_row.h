#pragma once

#include <glibmm/extraclassinit.h>

namespace vantry {

// A row of a list that the keyboard moves through: announced as a list item, it takes the
// keyboard itself, then hands it on to the controls inside it with Tab and back with
// Shift+Tab, as a list's row does (a box alone would hand it straight to its children).
// The list makes the row focusable while it is the list's stop of Tab (ScrolledList).
//
// Listed before the widget class, with a type name of the row's own:
//   class FileListRow : public KeyboardRow, public Gtk::Box
//   FileListRow() : Glib::ObjectBase("VantryFileListRow"), Gtk::Box(...)
class KeyboardRow : public Glib::ExtraClassInit {
  protected:
    KeyboardRow();

  private:
    static void classInit(void* widgetClass, void* data);
};

}  // namespace vantry
