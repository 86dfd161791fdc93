#pragma once

#include <functional>

#include "git/github_repo.h"
#include "start/browser_sheet.h"

namespace vantry {

class GitHubAuthManager;

// "Clone Repository": every repository the account holds, searchable by name and
// description, following the account while open. A row hands its repository to onClone.
class ReposBrowserSheet : public BrowserSheet {
  public:
    ReposBrowserSheet(Gtk::Window* parent, GitHubAuthManager& gitHubAuth,
                      std::function<void(const GitHubRepo&)> onClone);
    ~ReposBrowserSheet() override;

  protected:
    std::vector<BrowserRow::Entry> entries() const override;

  private:
    GitHubAuthManager& gitHubAuth_;
    std::function<void(const GitHubRepo&)> onClone_;
    sigc::connection accountChanged_;
};

}  // namespace vantry
