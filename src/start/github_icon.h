#pragma once

#include <gtkmm.h>

namespace vantry {

// The small GitHub mark of the start screen: Vantry's own white drawing, at a size in
// logical pixels and an opacity (the start screen shows it in white and in half white).
class GitHubIcon : public Gtk::Image {
  public:
    GitHubIcon(int size, double opacity);

    // The drawing, built into the program.
    static Glib::RefPtr<Gdk::Texture> texture();
};

}  // namespace vantry
