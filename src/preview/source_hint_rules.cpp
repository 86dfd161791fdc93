#include "preview/source_hint_rules.h"

namespace vantry {

namespace {

constexpr double hintGap = 20;

// The last component of a slash-separated path; trailing slashes do not count, and a path
// of nothing but slashes is its own last component.
std::string_view lastPathComponent(std::string_view path) {
    const auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return path.empty() ? path : path.substr(0, 1);
    const auto trimmed = path.substr(0, end + 1);
    const auto slash = trimmed.find_last_of('/');
    return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

std::string sourceHintText(std::string_view file, long long line) {
    return std::string(lastPathComponent(file)) + ":" + std::to_string(line);
}

PreviewPoint sourceHintCentre(double x, double y, double width, double height) {
    return {x + width / 2, y + height + hintGap};
}

}  // namespace vantry
