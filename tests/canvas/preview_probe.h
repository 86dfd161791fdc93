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
#include "x_input.h"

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
    if (!runMainLoopUntil([&] { return outcome->done; }, std::chrono::seconds(30))) {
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

// Whether the page has taken inspect mode in (the inspector shows its crosshair), as
// it does a moment after the canvas switches it on.
inline bool pageIsInspecting(PreviewWebView& preview) {
    return evaluate(preview, "document.body ? document.body.style.cursor : ''") ==
           std::optional<std::string>(nlohmann::json("crosshair").dump());
}

// Whether the page has drawn two frames since the first call for this document (a
// screenshot then shows it painted).
inline bool pageHasPainted(PreviewWebView& preview) {
    return evaluate(preview,
                    "window.__vantryTestFrames === undefined"
                    " ? (window.__vantryTestFrames = 0, requestAnimationFrame(function () {"
                    "requestAnimationFrame(function () { window.__vantryTestFrames = 2; }); }), 0)"
                    " : window.__vantryTestFrames") == std::optional<std::string>("2");
}

// Moves the real pointer over the centre of a page element (a rectangle of the page's
// viewport), once the preview is laid out there.
inline void pointAt(CanvasView& canvas, const ElementInfo::Rect& rect) {
    XInput(canvas.previewWebView())
        .moveTo(canvas.previewWebView(), rect.x + rect.width / 2, rect.y + rect.height / 2);
}

// Clicks where the pointer is, in the canvas's window (pressed, taken in, then released).
inline void clickInPreview(CanvasView& canvas) { XInput(canvas.previewWebView()).click(); }

}  // namespace vantry::test
