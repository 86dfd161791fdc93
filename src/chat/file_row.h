#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "project/project_file.h"

namespace vantry {

// One row of the mention list: an icon chosen by the file's extension, the file name and,
// below it, the folder that holds the file. The highlighted row is drawn on the accent
// colour.
class FileRow : public Gtk::Box {
  public:
    FileRow(const ProjectFile& file, bool isSelected);

    // The row's symbol (named as in the icon set the list is drawn from) and its colour,
    // by the stored lower-case extension.
    static std::string iconName(const std::string& fileExtension);
    static Gdk::RGBA iconColor(const std::string& fileExtension);
    // The folder line: the relative path without its last part; none for a top-level file.
    static std::optional<std::string> directoryPath(const std::string& relativePath);

    const ProjectFile& file() const { return file_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);

  private:
    ProjectFile file_;
    bool isSelected_;
    Gtk::Box highlight_;
    Gtk::Label icon_;
    Gtk::Label name_;
    Gtk::Label folder_;
};

}  // namespace vantry
