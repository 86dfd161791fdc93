#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace vantry::test {

// Renders a widget shown in a window, as it is drawn on screen; calls use with the texture
// (none when the widget could not be drawn).
inline void withRendering(Gtk::Widget& widget, const std::function<void(GdkTexture*)>& use) {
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
    use(texture);
    g_object_unref(texture);
    gsk_render_node_unref(node);
}

// Renders a widget shown in a window, as it is drawn on screen, into a PNG file.
inline void saveScreenshot(Gtk::Widget& widget, const std::filesystem::path& file) {
    withRendering(widget, [&](GdkTexture* texture) {
        EXPECT_TRUE(gdk_texture_save_to_png(texture, file.c_str()));
    });
}

// A widget's pixels as drawn on screen, with its size: the toolkit's 32-bit form (blue,
// green, red and alpha bytes, alpha premultiplied), row after row.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<guchar> bgra;

    // The red, green and blue of (x, y), each from 0 to 255 (as seen over an opaque window).
    std::array<int, 3> at(int x, int y) const {
        const auto* pixel = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
        return {pixel[2], pixel[1], pixel[0]};
    }
};

inline Pixels pixelsOf(Gtk::Widget& widget) {
    Pixels pixels;
    withRendering(widget, [&](GdkTexture* texture) {
        pixels.width = gdk_texture_get_width(texture);
        pixels.height = gdk_texture_get_height(texture);
        pixels.bgra.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
        gdk_texture_download(texture, pixels.bgra.data(), static_cast<gsize>(pixels.width) * 4);
    });
    return pixels;
}

}  // namespace vantry::test
