#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vantry {

// How the open options list the recent projects: the section only when there is one, at
// most five rows, and "View all (<count>)" from four on.
struct RecentProjectsLayout {
    static constexpr std::size_t rowLimit = 5;
    static constexpr std::size_t viewAllThreshold = 4;

    bool showsSection = false;
    std::size_t rowCount = 0;
    std::optional<std::string> viewAllLabel;

    static RecentProjectsLayout forCount(std::size_t count);
};

}  // namespace vantry
