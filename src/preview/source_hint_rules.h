#pragma once

#include <string>
#include <string_view>

namespace vantry {

// The source hint's label: the file name of the source path (its last component, folders
// dropped), ":" and the line.
std::string sourceHintText(std::string_view file, long long line);

struct PreviewPoint {
    double x = 0;
    double y = 0;
    bool operator==(const PreviewPoint&) const = default;
};

// Where the source hint's centre goes in the preview, for an element's bounds in the page's
// viewport: below the element, 20 points under its bottom edge, centred on it.
PreviewPoint sourceHintCentre(double x, double y, double width, double height);

}  // namespace vantry
