#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

#include "storage/recent_projects.h"

namespace vantry {

// The open options' recent projects: "Recent projects", "View all (<count>)" from four
// on, and a row for each of the first five.
class RecentProjectsSection : public Gtk::Box {
  public:
    RecentProjectsSection();

    void show(const std::vector<RecentProject>& projects);

    sigc::signal<void(const std::string& path)>& signalOpen() { return open_; }
    sigc::signal<void()>& signalViewAll() { return viewAll_; }

    // For tests.
    const std::vector<Gtk::Button*>& rows() const { return rows_; }
    Gtk::Button& viewAllButton() { return viewAllButton_; }

  private:
    Gtk::Box header_;
    Gtk::Label title_;
    Gtk::Button viewAllButton_;
    Gtk::Box rowBox_;
    std::vector<Gtk::Button*> rows_;

    sigc::signal<void(const std::string&)> open_;
    sigc::signal<void()> viewAll_;
};

}  // namespace vantry
