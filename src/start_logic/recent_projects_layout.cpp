/*
 * Derives the recent projects section's visibility, row count and label from the number of
 * projects alone.
 */
#include "start_logic/recent_projects_layout.h"

#include <algorithm>

namespace vantry {

RecentProjectsLayout RecentProjectsLayout::forCount(std::size_t count) {
    RecentProjectsLayout layout;
    layout.showsSection = count > 0;
    layout.rowCount = std::min(count, rowLimit);
    // Independent of the row limit: four projects show four rows and "View all (4)"; seven show
    // five rows and "View all (7)".
    if (count >= viewAllThreshold) layout.viewAllLabel = "View all (" + std::to_string(count) + ")";
    return layout;
}

}  // namespace vantry
