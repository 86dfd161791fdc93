/*
 * Builds the sheet's rows from the list of recent projects given at construction. The base class
 * is built first with its texts, then the list and callback are stored, and only then is the sheet
 * filled. entries() filters by the current search text and makes one row per match.
 */
#include "start/recents_browser_sheet.h"

#include "platform/shown_name.h"
#include "start_logic/browser_filter.h"

namespace vantry {

RecentsBrowserSheet::RecentsBrowserSheet(Gtk::Window* parent,
                                         std::vector<RecentProject> recentProjects,
                                         std::function<void(const std::string& path)> onOpen)
    : BrowserSheet(parent, {"Recent Projects", "Search projects...", "No projects found"}),
      recentProjects_(std::move(recentProjects)),
      onOpen_(std::move(onOpen)) {
    // Called here because entries() is virtual and reads recentProjects_, which does not exist yet
    // while the base constructor runs.
    refill();
}

std::vector<BrowserRow::Entry> RecentsBrowserSheet::entries() const {
    std::vector<BrowserRow::Entry> found;
    for (const auto& project : BrowserFilter::filteredProjects(recentProjects_, searchText())) {
        // The row shows shownName's text, but its callback carries the stored path itself and its
        // own copy of onOpen.
        found.push_back({shownName(project.name), shownName(project.path),
                         Pango::EllipsizeMode::MIDDLE, "go-next-symbolic", 12,
                         [onOpen = onOpen_, path = project.path] { onOpen(path); }});
    }
    return found;
}

}  // namespace vantry
