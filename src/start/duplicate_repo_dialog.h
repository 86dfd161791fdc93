#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "git/github_repo.h"
#include "widgets/sheet_window.h"

namespace vantry {

// "Repository Already Exists": a modal question over the window when a recent project
// already holds the repository the user picked. It offers "Open & Pull Latest", "Clone
// Fresh Copy" and "Cancel" (also Return and Escape, as for every question), and reports
// the answer; its owner closes it.
class DuplicateRepoDialog : public SheetWindow {
  public:
    explicit DuplicateRepoDialog(Gtk::Window* parent);

    void show(const std::optional<GitHubRepo>& repo, const std::optional<std::string>& path,
              bool isPulling);

    sigc::signal<void()>& signalOpenAndPull() { return openAndPull_; }
    sigc::signal<void()>& signalCloneFreshCopy() { return cloneFreshCopy_; }
    sigc::signal<void()>& signalCancel() { return cancel_; }

    // For tests.
    Gtk::Button& openAndPullButton() { return openAndPullButton_; }
    Gtk::Button& cloneFreshCopyButton() { return cloneFreshCopyButton_; }
    Gtk::Button& cancelButton() { return cancelButton_; }
    std::string detailText() const { return detail_.get_visible() ? detail_.get_text() : ""; }
    std::string pathText() const { return path_.get_visible() ? path_.get_text() : ""; }

  private:
    Gtk::Box layout_;
    Gtk::Image icon_;
    Gtk::Label title_;
    Gtk::Label detail_;
    Gtk::Label path_;
    Gtk::Button openAndPullButton_;
    Gtk::Box openAndPullLabel_;
    Gtk::Image pullIcon_;
    Gtk::Spinner pullSpinner_;
    Gtk::Button cloneFreshCopyButton_;
    Gtk::Button cancelButton_;

    sigc::signal<void()> openAndPull_;
    sigc::signal<void()> cloneFreshCopy_;
    sigc::signal<void()> cancel_;
};

}  // namespace vantry
