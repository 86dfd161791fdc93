#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace vantry::test {

// Renders a widget shown in a window, as it is drawn on screen, into a PNG file.
inline void saveScreenshot(Gtk::Widget& widget, const std::filesystem::path& file) {
    const int width = widget.get_width();
    const int height = widget.get_height();
    ASSERT_GT(width, 0);
    auto paintable = Gtk::WidgetPaintable::create(widget);
    // The widget's drawing exists once a frame has shown it.
    GskRenderNode* node = nullptr;
    runMainLoopUntil([&] {
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), GDK_SNAPSHOT(snapshot), width,
                               height);
        node = gtk_snapshot_free_to_node(snapshot);
        return node != nullptr;
    });
    ASSERT_NE(node, nullptr);
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(widget.get_native()->gobj()));
    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    EXPECT_TRUE(gdk_texture_save_to_png(texture, file.c_str()));
    g_object_unref(texture);
    gsk_render_node_unref(node);
}

}  // namespace vantry::test
