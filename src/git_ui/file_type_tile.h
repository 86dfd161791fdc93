#pragma once

#include <gtkmm.h>

#include <string_view>

namespace vantry {

// The file-type badge of the commit sheet's rows: a 28 point square with rounded corners in
// the file type's colour, and the type's short label centred on it in white.
class FileTypeTile : public Gtk::Box {
  public:
    FileTypeTile();

    // Shows the badge of the path's file type.
    void setPath(std::string_view path);

    // For tests.
    Gtk::Label& label() { return label_; }

  private:
    Gtk::Label label_;
};

}  // namespace vantry
