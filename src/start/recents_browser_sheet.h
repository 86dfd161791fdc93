#pragma once

#include <functional>
#include <string>
#include <vector>

#include "start/browser_sheet.h"
#include "storage/recent_projects.h"

namespace vantry {

// "Recent Projects": the recent projects it was given, searchable by name and folder path.
// A row hands its folder to onOpen.
class RecentsBrowserSheet : public BrowserSheet {
  public:
    RecentsBrowserSheet(Gtk::Window* parent, std::vector<RecentProject> recentProjects,
                        std::function<void(const std::string& path)> onOpen);

  protected:
    std::vector<BrowserRow::Entry> entries() const override;

  private:
    std::vector<RecentProject> recentProjects_;
    std::function<void(const std::string&)> onOpen_;
};

}  // namespace vantry
