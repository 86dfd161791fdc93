#pragma once

// Helpers for the in-process canvas tests under Xvfb: reading the preview's page and moving
// the real pointer over it.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "canvas/canvas_view.h"
#include "canvas/preview_web_view.h"
#include "test_support.h"

namespace vantry::test {

// Runs JavaScript in the preview and waits for its JSON result.
inline std::optional<std::string> evaluate(PreviewWebView& preview, const std::string& js) {
    struct Outcome {
        bool done = false;
        PreviewWebView::ScriptResult result;
    };
    auto outcome = std::make_shared<Outcome>();
    preview.runScript(js, [outcome](const PreviewWebView::ScriptResult& result) {
        outcome->result = result;
        outcome->done = true;
    });
    if (!runMainLoopUntil([&] { return outcome->done; }, std::chrono::seconds(10))) {
        return std::nullopt;
    }
    return outcome->result.json;
}

// Whether the page's first h1 reads `text`.
inline bool previewHeadingIs(PreviewWebView& preview, const std::string& text) {
    return evaluate(preview,
                    "document.querySelector('h1') && document.querySelector('h1').textContent") ==
           std::optional<std::string>(nlohmann::json(text).dump());
}

// The page's bounding rectangle of the first element matching a selector.
inline std::optional<ElementInfo::Rect> elementRect(PreviewWebView& preview,
                                                    const std::string& selector) {
    using nlohmann::json;
    const auto result =
        evaluate(preview, "(function(){var e=document.querySelector(" + json(selector).dump() +
                              ");if(!e)return null;var r=e.getBoundingClientRect();"
                              "return {x:r.left,y:r.top,width:r.width,height:r.height};})()");
    if (!result) return std::nullopt;
    const auto value = json::parse(*result, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    return ElementInfo::Rect{value["x"], value["y"], value["width"], value["height"]};
}

// Moves the real pointer over the centre of a page element in the Vantry window.
inline void pointAt(Gtk::Window& window, CanvasView& canvas, const ElementInfo::Rect& rect) {
    double x = 0, y = 0;
    ASSERT_TRUE(canvas.canvasArea().translate_coordinates(window, rect.x + rect.width / 2,
                                                          rect.y + rect.height / 2, x, y));
    double surfaceX = 0, surfaceY = 0;
    window.get_surface_transform(surfaceX, surfaceY);
    xdotool({"search", "--sync", "--onlyvisible", "--name", "^Vantry$", "mousemove", "--window",
             "%1", std::to_string(static_cast<int>(x + surfaceX)),
             std::to_string(static_cast<int>(y + surfaceY))});
}

}  // namespace vantry::test
