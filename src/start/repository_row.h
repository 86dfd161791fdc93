#pragma once

#include <gtkmm.h>

#include "git/github_repo.h"

namespace vantry {

// One of the GitHub section's repositories: its name, its description when it has one, and
// a download mark that turns into a progress spinner while this repository is cloned.
class RepositoryRow : public Gtk::Button {
  public:
    explicit RepositoryRow(const GitHubRepo& repo);

    const GitHubRepo& repo() const { return repo_; }
    void setCloning(bool cloning);
    bool isCloning() const { return spinner_.get_visible(); }
    bool showsDescription() const { return description_.get_visible(); }
    // Whether the name is cut at the row's end (it is longer than the row is wide).
    bool nameIsCut() const { return name_.get_layout()->is_ellipsized(); }

  private:
    GitHubRepo repo_;
    Gtk::Box content_;
    Gtk::Box texts_;
    Gtk::Label name_;
    Gtk::Label description_;
    Gtk::Image download_;
    Gtk::Spinner spinner_;
};

}  // namespace vantry
