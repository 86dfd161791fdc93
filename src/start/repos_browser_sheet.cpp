/*
 * Turns the GitHub account's repositories into searchable rows that hand the chosen one to a
 * callback. The sheet keeps no list of its own: entries() asks the account manager each time. A
 * change signalled by the account calls refill(), from the constructor's connection until the
 * destructor cuts it.
 */
#include "start/repos_browser_sheet.h"

#include "git/github_auth_manager.h"
#include "start_logic/browser_filter.h"

namespace vantry {

ReposBrowserSheet::ReposBrowserSheet(Gtk::Window* parent, GitHubAuthManager& gitHubAuth,
                                     std::function<void(const GitHubRepo&)> onClone)
    : BrowserSheet(parent, {"Clone Repository", "Search repositories...", "No repositories found"}),
      gitHubAuth_(gitHubAuth),
      onClone_(std::move(onClone)) {
    // The list is the account's as it is now: a fetch or a sign-out shows at once.
    accountChanged_ = gitHubAuth_.signalChanged().connect([this] { refill(); });
    refill();
}

// The connected lambda holds a bare this, which sigc cannot track. Left connected, the account's
// next change would call refill() on a destroyed sheet.
ReposBrowserSheet::~ReposBrowserSheet() { accountChanged_.disconnect(); }

std::vector<BrowserRow::Entry> ReposBrowserSheet::entries() const {
    std::vector<BrowserRow::Entry> found;
    for (const auto& repo :
         BrowserFilter::filteredRepos(gitHubAuth_.repositories(), searchText())) {
        std::optional<std::string> description;
        // An empty description counts as none, so the row gets no second text.
        if (repo.description && !repo.description->empty()) description = repo.description;
        // The callback owns a copy of the repository, so it does not depend on this temporary
        // filtered list.
        found.push_back({repo.name, description, Pango::EllipsizeMode::END,
                         "folder-download-symbolic", 14,
                         [onClone = onClone_, repo] { onClone(repo); }});
    }
    return found;
}

}  // namespace vantry
