#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clone/clone_flow.h"
#include "project/discovered_app.h"
#include "start/app_picker_view.h"
#include "start/load_error_banner.h"
#include "start/open_options_view.h"
#include "start/progress_steps_view.h"
#include "start_logic/start_content.h"
#include "storage/recent_projects.h"

namespace vantry {

class AppState;
class DependencyManager;
class DevServer;
class DuplicateRepoDialog;
class FolderChooser;
class GitHubAuthManager;
class RecentsBrowserSheet;
class ReposBrowserSheet;

// The start screen, for the screens open, loading, installing and appPicker: over a dimmed
// picture, the title, the load error and one content area chosen from AppState (the
// monorepo's app picker, the progress steps of a project being opened, or the ways to open
// one). It owns the clone flow and its sheets: the repository and recent-project browsers
// and the "Repository Already Exists" question.
//
// What it holds (the app chosen in the picker, the clone in progress, the sheets) lives as
// long as it does: ContentView keeps one start screen across its four screens.
class OpenView : public Gtk::Overlay {
  public:
    struct Seams {
        // The folder panels; the desktop's own when not given.
        std::shared_ptr<FolderChooser> folderChooser;
        CloneFlow::Options cloneOptions;
    };

    OpenView(AppState& appState, GitHubAuthManager& gitHubAuth);
    OpenView(AppState& appState, GitHubAuthManager& gitHubAuth, Seams seams);
    ~OpenView() override;

    // ---- What the start screen holds
    const std::vector<RecentProject>& recentProjects() const { return recentProjects_; }
    const std::optional<DiscoveredApp>& selectedApp() const { return selectedApp_; }
    CloneFlow& cloneFlow() { return *cloneFlow_; }
    bool showReposBrowser() const { return reposSheet_ != nullptr; }
    bool showAllRecents() const { return recentsSheet_ != nullptr; }
    bool showDuplicateDialog() const { return duplicateDialog_ != nullptr; }
    StartContent shownContent() const { return shownContent_; }
    // The content area, for tests: the page on screen changes at the middle of its fade.
    Gtk::Stack& contentArea() { return content_; }

    // ---- Actions
    // Reads the stored recent projects (when the start screen is brought up).
    void loadRecentProjects();
    void dismissLoadError();
    void chooseApp(const DiscoveredApp& app);
    void startSelectedApp();
    void cancelAppPicker();
    // The "Open project" folder panel.
    void openProjectFolder();
    void openRecentFromBrowser(const std::string& path);
    void cloneFromBrowser(const GitHubRepo& repo);
    void setShowReposBrowser(bool show);
    void setShowAllRecents(bool show);

    // ---- Pieces, for tests
    LoadErrorBanner& loadErrorBanner() { return banner_; }
    AppPickerView& appPicker() { return appPicker_; }
    ProgressStepsView& installingSteps() { return installingSteps_; }
    ProgressStepsView& startingSteps() { return startingSteps_; }
    OpenOptionsView& openOptions() { return openOptions_; }
    ReposBrowserSheet* reposBrowser() { return reposSheet_.get(); }
    RecentsBrowserSheet* recentsBrowser() { return recentsSheet_.get(); }
    DuplicateRepoDialog* duplicateDialog() { return duplicateDialog_.get(); }

  private:
    void buildLayout();
    void connectPieces();
    void update();
    // The content area changes in a fade of 0.2 s, eased in and out: the old content fades
    // out in its first half, the new one in during the second, so the two are never drawn
    // over each other (the steps' texts least of all, which sit at the same places).
    void showContent(StartContent content);
    bool stepFade(const Glib::RefPtr<Gdk::FrameClock>& clock);
    void followProjectParts();
    void showGitHubSection();
    void followCloneFlow();
    void holdOpenActions(bool hold);
    void retire(std::unique_ptr<Gtk::Window> window);
    Gtk::Window* window();

    AppState& appState_;
    GitHubAuthManager& gitHubAuth_;
    std::shared_ptr<FolderChooser> folderChooser_;
    std::shared_ptr<CloneFlow> cloneFlow_;

    std::vector<RecentProject> recentProjects_;
    std::optional<DiscoveredApp> selectedApp_;
    // The ids of AppState's discovered apps as last seen: a change preselects.
    std::vector<std::string> seenAppIds_;
    StartContent shownContent_ = StartContent::empty;
    Glib::ustring fadeTarget_;
    guint fadeTick_ = 0;
    gint64 fadeStart_ = 0;

    Gtk::Picture background_;
    Gtk::Box dim_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_;
    Gtk::Label title_;
    LoadErrorBanner banner_;
    Gtk::Stack content_;
    AppPickerView appPicker_;
    ProgressStepsView installingSteps_;
    ProgressStepsView startingSteps_;
    OpenOptionsView openOptions_;
    Gtk::Box empty_;

    std::unique_ptr<ReposBrowserSheet> reposSheet_;
    std::unique_ptr<RecentsBrowserSheet> recentsSheet_;
    std::unique_ptr<DuplicateRepoDialog> duplicateDialog_;
    // Closed sheets, deleted on the next turn of the main loop (one may still be inside its
    // own handler).
    std::vector<std::unique_ptr<Gtk::Window>> retired_;
    // The application's "open project" action while a clone or pull holds it.
    Glib::RefPtr<Gio::SimpleAction> heldOpenAction_;

    std::vector<sigc::connection> connections_;
    std::weak_ptr<DevServer> followedServer_;
    std::weak_ptr<DependencyManager> followedInstaller_;
    sigc::connection serverChanged_;
    sigc::connection installerChanged_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantry
