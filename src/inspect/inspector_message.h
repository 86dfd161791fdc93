#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "inspect/element_info.h"

namespace vantry {

// One message of the page's inspector script, read defensively: any script on the page can
// post to the handler, so every text is capped and every number clamped here, before anything
// acts on it.
struct InspectorMessage {
    enum class Type { hover, click, leave, other };

    // Caps, in UTF-16 code units as the page counts them.
    static constexpr std::size_t kMaxTextUnits = 100;  // text and attribute values
    static constexpr std::size_t kMaxNameUnits = 256;  // tag, id, component, attribute names
    static constexpr std::size_t kMaxClassNameUnits = 2048;
    static constexpr std::size_t kMaxFileUnits = 4096;
    static constexpr std::size_t kMaxAttributes = 10;
    // A message body larger than this (as JSON text) is not read at all.
    static constexpr std::size_t kMaxBodyBytes = 64 * 1024;
    // Line and column are clamped to [0, kMaxLineOrColumn].
    static constexpr int kMaxLineOrColumn = 10'000'000;
    // Rect positions are clamped to [-kMaxCoordinate, kMaxCoordinate], sizes to [0,
    // kMaxCoordinate].
    static constexpr double kMaxCoordinate = 1'000'000;

    Type type = Type::other;
    // The reported element; none for "leave" and for hover or click reports without a string
    // "tagName" and an object "rect".
    std::optional<ElementInfo> element;

    // None when the body is not an object with a string "type" (an empty object included).
    // A type other than exactly "hover", "click" or "leave" gives Type::other.
    static std::optional<InspectorMessage> parse(const nlohmann::json& body);
    // The same from the body as JSON text; text that is not JSON, or is too large, gives none.
    static std::optional<InspectorMessage> parseJsonText(std::string_view jsonText);

    // Reads the element record of a hover or click body; none without a string "tagName" and
    // an object "rect".
    static std::optional<ElementInfo> parseElementInfo(const nlohmann::json& body);
};

}  // namespace vantry
