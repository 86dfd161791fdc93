#pragma once

#include <gtkmm.h>

#include <vector>

#include "start/github_section.h"
#include "start/recent_projects_section.h"

namespace vantry {

// The card of ways to open a project: "Open project" (a folder panel), the GitHub section
// and, when there are any, the recent projects.
class OpenOptionsView : public Gtk::Box {
  public:
    OpenOptionsView();

    void showRecentProjects(const std::vector<RecentProject>& projects);

    sigc::signal<void()>& signalOpenProject() { return openProject_; }
    Gtk::Button& openProjectButton() { return openProjectButton_; }
    GitHubSection& gitHubSection() { return gitHub_; }
    RecentProjectsSection& recentProjectsSection() { return recents_; }
    bool showsRecentProjects() const { return recents_.get_visible(); }

  private:
    Gtk::Button openProjectButton_;
    Gtk::Box openProjectLabel_;
    Gtk::Image folderIcon_;
    Gtk::Label openProjectText_;
    Gtk::Image arrowIcon_;
    Gtk::Box divider_;
    GitHubSection gitHub_;
    Gtk::Box recentsDivider_;
    RecentProjectsSection recents_;

    sigc::signal<void()> openProject_;
};

}  // namespace vantry
