#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "start/github_icon.h"
#include "start/repository_row.h"
#include "start_logic/github_section_model.h"

namespace vantry {

// The open options' GitHub part: the sign-in button while signed out; the signed-in
// account with its five most recent repositories (or the loading, error or empty line),
// "View all (<count>)" and the clone flow's last failure. It shows a GitHubSectionModel
// and reports what the user asks for.
class GitHubSection : public Gtk::Box {
  public:
    GitHubSection();

    void show(const GitHubSectionModel& model);

    sigc::signal<void()>& signalSignIn() { return signIn_; }
    sigc::signal<void()>& signalSignOut() { return signOut_; }
    sigc::signal<void()>& signalRetry() { return retry_; }
    sigc::signal<void(const GitHubRepo&)>& signalRepositoryChosen() { return chosen_; }
    sigc::signal<void()>& signalViewAll() { return viewAll_; }

    // For tests.
    GitHubSectionModel::Content shownContent() const { return content_; }
    Gtk::Button& signInButton() { return signInButton_; }
    Gtk::Button& signOutButton() { return signOutButton_; }
    Gtk::Button& retryButton() { return retryButton_; }
    Gtk::Button& viewAllButton() { return viewAllButton_; }
    const std::vector<RepositoryRow*>& rows() const { return rows_; }
    std::string login() const { return login_.get_text(); }
    bool loginIsCut() const { return login_.get_layout()->is_ellipsized(); }
    std::string errorText() const { return errorText_.get_text(); }
    bool showsCloneError() const { return cloneError_.get_visible(); }
    std::string cloneErrorText() const { return cloneError_.get_text(); }

  private:
    void rebuildRows(const std::vector<GitHubRepo>& repos);

    GitHubSectionModel::Content content_ = GitHubSectionModel::Content::signInButton;

    Gtk::Button signInButton_;
    Gtk::Box signInLabel_;
    GitHubIcon signInIcon_;
    Gtk::Label signInText_;

    Gtk::Box signedIn_;
    Gtk::Box header_;
    Gtk::Box account_;
    GitHubIcon accountIcon_;
    Gtk::Label login_;
    Gtk::Button signOutButton_;
    Gtk::Box loading_;
    Gtk::Spinner loadingSpinner_;
    Gtk::Label loadingText_;
    Gtk::Box error_;
    Gtk::Label errorText_;
    Gtk::Button retryButton_;
    Gtk::Label empty_;
    Gtk::Box rowBox_;
    std::vector<RepositoryRow*> rows_;
    // What the rows show: they are built again only when it changes.
    using RowKey = std::tuple<std::int64_t, std::string, std::optional<std::string>>;
    std::vector<RowKey> rowKeys_;
    Gtk::Button viewAllButton_;
    Gtk::Label cloneError_;

    sigc::signal<void()> signIn_;
    sigc::signal<void()> signOut_;
    sigc::signal<void()> retry_;
    sigc::signal<void(const GitHubRepo&)> chosen_;
    sigc::signal<void()> viewAll_;
};

}  // namespace vantry
