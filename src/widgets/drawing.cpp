/*
 * Converts plain integers into the graphene and Pango values that snapshot drawing takes.
 */
#include "widgets/drawing.h"

namespace vantry::Drawing {

void translate(GtkSnapshot* snapshot, int x, int y) {
    const graphene_point_t point =
        GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    gtk_snapshot_translate(snapshot, &point);
}

Pango::FontDescription monospacedFont(int size, Pango::Weight weight) {
    Pango::FontDescription font("monospace");
    // Pango sizes count in 1/1024 units, so 12 becomes 12288.
    font.set_absolute_size(size * PANGO_SCALE);
    font.set_weight(weight);
    return font;
}

}  // namespace vantry::Drawing
