#pragma once

#include <gtkmm.h>

#include <vector>

#include "start/github_section.h"
#include "start/recent_projects_section.h"

namespace vantry {

// The card of ways to open a project: "Open project" (a folder panel), the GitHub section
// and, when there are any, the recent projects. It is 240 wide, its padding included,
// whatever it lists: its names ask for no width of their own (ellipsizedName) and are cut
// at the card's edge; its messages wrap.
class OpenOptionsView : public Gtk::Box {
  public:
    static constexpr int cardWidth = 240;

    OpenOptionsView();

    // A name of a list in the card (a repository, a project, the account): one line, cut
    // at its end where the card ends, without widening the card.
    static void ellipsizedName(Gtk::Label& label);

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
