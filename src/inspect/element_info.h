#pragma once

#include <map>
#include <optional>
#include <string>

#include "inspect/source_location.h"

namespace vantry {

// One element the inspector reported: what it is, where it sits in the page's viewport and,
// when the page carries React's debug information, which component and source line made it.
// Every text and number in it has already been capped and clamped on arrival from the page.
struct ElementInfo {
    using SourceLocation = vantry::SourceLocation;

    // The element's bounding box in the page's viewport, in CSS pixels, origin top left.
    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;

        bool operator==(const Rect&) const = default;
    };

    std::string tagName;              // lower case, such as div or button
    std::optional<std::string> text;  // start of the rendered text
    std::optional<SourceLocation> source;
    Rect rect;
    std::optional<std::string> className;      // the class attribute text
    std::optional<std::string> elementId;      // the id attribute
    std::optional<std::string> componentName;  // nearest React component above the element
    std::optional<std::map<std::string, std::string>> attributes;  // key attributes, short values

    bool operator==(const ElementInfo&) const = default;
};

}  // namespace vantry
