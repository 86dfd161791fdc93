#pragma once

#include <gtk/gtk.h>
#include <pangomm.h>

namespace vantry {

// Small pieces shared by the widgets that draw their own content in a snapshot.
namespace Drawing {

// Moves the snapshot's origin by whole points.
void translate(GtkSnapshot* snapshot, int x, int y);

// The monospaced system font at a size in points, at a weight.
Pango::FontDescription monospacedFont(int size, Pango::Weight weight = Pango::Weight::NORMAL);

}  // namespace Drawing

}  // namespace vantry
