/*
 * Drives the start screen from objects that signal their changes. AppState, with the server and
 * installer it holds, triggers update, which refills the banner, the picker and the steps and then
 * lets showContent fade to the page chosen. The sign-in manager and the clone flow refresh the
 * GitHub section; the flow also decides when the duplicate question is open and, while busy,
 * disables the other ways to open a project. Closed sheets are hidden at once but deleted later,
 * and alive_ tells delayed callbacks whether the view still exists.
 */
#include "start/open_view.h"

#include <cmath>

#include "app/app_menu.h"
#include "git/github_auth_manager.h"
#include "platform/main_queue.h"
#include "project/dependency_manager.h"
#include "project/dev_server.h"
#include "start/duplicate_repo_dialog.h"
#include "start/native_folder_chooser.h"
#include "start/recents_browser_sheet.h"
#include "start/repos_browser_sheet.h"
#include "start/start_background.h"
#include "start_logic/app_picker_rules.h"
#include "start_logic/github_section_model.h"
#include "state/app_state.h"
#include "widgets/accessible_name.h"

namespace vantry {

namespace {

// The column starts this far down the window, as a share of its height.
constexpr double columnTop = 0.18;
constexpr unsigned contentFadeMilliseconds = 200;

// These names are the keys of the stack's pages. buildLayout registers the pages under them and
// showContent switches by them, so new content needs a case here and a page there.
const char* pageName(StartContent content) {
    switch (content) {
        case StartContent::appPicker:
            return "appPicker";
        case StartContent::installingSteps:
            return "installing";
        case StartContent::startingSteps:
            return "starting";
        case StartContent::openOptions:
            return "openOptions";
        case StartContent::empty:
            break;
    }
    return "empty";
}

std::vector<std::string> idsOf(const std::vector<DiscoveredApp>& apps) {
    std::vector<std::string> ids;
    for (const auto& app : apps) ids.push_back(app.id);
    return ids;
}

}  // namespace

// Empty seams mean the native folder panel and default clone options.
OpenView::OpenView(AppState& appState, GitHubAuthManager& gitHubAuth)
    : OpenView(appState, gitHubAuth, Seams{}) {}

OpenView::OpenView(AppState& appState, GitHubAuthManager& gitHubAuth, Seams seams)
    : appState_(appState),
      gitHubAuth_(gitHubAuth),
      folderChooser_(seams.folderChooser ? seams.folderChooser
                                         : std::make_shared<NativeFolderChooser>()),
      column_(Gtk::Orientation::VERTICAL, 20),
      title_("Fendro") {
    AccessibleName::asGroup(*this);
    CloneFlow::Seams flowSeams;
    // The parent window is looked up at each request, because the view has no window yet while it
    // is being constructed.
    flowSeams.chooseFolder = [this](const FolderRequest& request, CloneFlow::FolderChosen done) {
        folderChooser_->choose(window(), request, std::move(done));
    };
    flowSeams.loadProject = [this](const std::string& path) { appState_.loadProject(path); };
    cloneFlow_ = CloneFlow::create(std::move(flowSeams), seams.cloneOptions);

    buildLayout();
    connectPieces();
    // A list published before the start screen was built preselects nothing.
    seenAppIds_ = idsOf(appState_.discoveredApps());
    loadRecentProjects();
    update();
    showGitHubSection();
}

// The sources connected here can outlive the view, and their lambdas capture this without being
// tracked, so each connection has to be cut by hand.
OpenView::~OpenView() {
    if (fadeTick_) content_.remove_tick_callback(fadeTick_);
    for (auto& connection : connections_) connection.disconnect();
    serverChanged_.disconnect();
    installerChanged_.disconnect();
    // The action belongs to the application and would stay disabled after the view is gone if a
    // clone were still holding it.
    holdOpenActions(false);
}

void OpenView::buildLayout() {
    AccessibleName::hide(background_);
    background_.set_paintable(StartBackground::texture());
    background_.set_content_fit(Gtk::ContentFit::COVER);
    background_.set_can_shrink(true);
    background_.set_can_target(false);
    set_child(background_);

    dim_.add_css_class("vantry-start-dim");
    dim_.set_can_target(false);
    add_overlay(dim_);

    auto* titleBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    title_.add_css_class("vantry-start-title");
    titleBox->append(title_);
    column_.append(*titleBox);
    column_.append(banner_);

    // The pages change by the fade of showContent, never drawn over each other.
    content_.set_transition_type(Gtk::StackTransitionType::NONE);
    // The stack takes the size of the page shown rather than of its largest page, so a short page
    // does not leave the column scrolling over empty space.
    content_.set_hhomogeneous(false);
    content_.set_vhomogeneous(false);
    content_.add(appPicker_, pageName(StartContent::appPicker));
    content_.add(installingSteps_, pageName(StartContent::installingSteps));
    content_.add(startingSteps_, pageName(StartContent::startingSteps));
    content_.add(openOptions_, pageName(StartContent::openOptions));
    content_.add(empty_, pageName(StartContent::empty));
    column_.append(content_);
    column_.set_halign(Gtk::Align::CENTER);
    column_.set_margin_bottom(24);

    scroller_.add_css_class("vantry-start-scroller");
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_child(column_);
    add_overlay(scroller_);
    // The column starts at a fixed share of the height and may scroll below it.
    signal_get_child_position().connect(
        [this](Gtk::Widget* child, Gdk::Rectangle& allocation) {
            // Returning false leaves the dim layer to the overlay's default placement. For the
            // scroller, a view 1000 high gives a top of 180 and a height of 820.
            if (child != &scroller_) return false;
            const int top = static_cast<int>(std::lround(columnTop * get_height()));
            allocation = Gdk::Rectangle(0, top, get_width(), std::max(0, get_height() - top));
            return true;
        },
        false);
}

void OpenView::connectPieces() {
    // Only connections to objects that may outlive the view are kept for the destructor. Those
    // made further down are to the view's own widgets and end with them.
    connections_.push_back(appState_.signalChanged().connect([this] { update(); }));
    connections_.push_back(gitHubAuth_.signalChanged().connect([this] { showGitHubSection(); }));
    connections_.push_back(cloneFlow_->signalChanged().connect([this] { followCloneFlow(); }));

    banner_.signalDismiss().connect([this] { dismissLoadError(); });
    appPicker_.signalChooseApp().connect([this](const DiscoveredApp& app) { chooseApp(app); });
    appPicker_.signalStart().connect([this] { startSelectedApp(); });
    appPicker_.signalCancel().connect([this] { cancelAppPicker(); });

    openOptions_.signalOpenProject().connect([this] { openProjectFolder(); });
    auto& gitHub = openOptions_.gitHubSection();
    gitHub.signalSignIn().connect([this] { gitHubAuth_.startOAuthFlow(); });
    gitHub.signalSignOut().connect([this] { gitHubAuth_.disconnect(); });
    gitHub.signalRetry().connect([this] { gitHubAuth_.fetchRepositories(); });
    gitHub.signalRepositoryChosen().connect(
        [this](const GitHubRepo& repo) { cloneFlow_->startClone(repo); });
    gitHub.signalViewAll().connect([this] { setShowReposBrowser(true); });
    auto& recents = openOptions_.recentProjectsSection();
    recents.signalOpen().connect([this](const std::string& path) { appState_.loadProject(path); });
    recents.signalViewAll().connect([this] { setShowAllRecents(true); });
}

void OpenView::loadRecentProjects() {
    recentProjects_ = RecentProjects::loadRecentProjects();
    openOptions_.showRecentProjects(recentProjects_);
}

// Runs on any change of AppState, the followed server or the installer, and after a choice in the
// picker. It derives everything from the current state, so calling it once too often does no harm.
void OpenView::update() {
    followProjectParts();

    const auto& apps = appState_.discoveredApps();
    // Only the ids and their order are compared. A list published again with the same ids leaves
    // the user's choice alone, while going from one app to two runs the preselection again.
    if (auto ids = idsOf(apps); ids != seenAppIds_) {
        seenAppIds_ = std::move(ids);
        selectedApp_ = AppPickerRules::preselectFirstApp(selectedApp_, apps);
    }

    const auto& loadError = appState_.loadError();
    banner_.set_visible(loadError.has_value());
    if (loadError) banner_.setText(*loadError);

    const auto state = StartScreenState::of(appState_);
    // The picker and both step lists are refilled whichever page is shown, so a page that fades in
    // already has current contents.
    appPicker_.update(apps, appState_.discoveredBackend(), selectedApp_);
    installingSteps_.show(StartContentRules::installingSteps(state));
    startingSteps_.show(StartContentRules::startingSteps(state));
    shownContent_ = StartContentRules::chooseContent(state);
    showContent(shownContent_);
}

void OpenView::showContent(StartContent content) {
    // Stored before the early returns, because a running fade reads its target from here on each
    // frame.
    fadeTarget_ = pageName(content);
    if (fadeTick_) return;  // the fade under way shows the latest content at its middle
    if (content_.get_visible_child_name() == fadeTarget_) return;
    // Nothing is on screen to fade, so the page is switched at once. The first update, made from
    // the constructor, takes this way.
    if (!content_.get_mapped()) {
        content_.set_visible_child(fadeTarget_);
        return;
    }
    // Zero means that no frame has been seen yet. stepFade takes the time of its first frame as
    // the start, so a delay before that frame does not shorten the fade.
    fadeStart_ = 0;
    fadeTick_ = content_.add_tick_callback(
        [this](const Glib::RefPtr<Gdk::FrameClock>& clock) { return stepFade(clock); });
}

// Called once per frame. Returning true keeps the callback; returning false removes it, which is
// why fadeTick_ is then only zeroed.
bool OpenView::stepFade(const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (fadeStart_ == 0) fadeStart_ = now;
    // Frame times are in microseconds, so 200 ms become 200000. A frame 50000 after the start
    // gives a progress of 0.25, and a late frame is capped at 1.
    const double progress =
        std::min(1.0, static_cast<double>(now - fadeStart_) / (contentFadeMilliseconds * 1000.0));
    // Eased in and out over the whole fade: down to nothing at its middle, back at its end.
    const double eased =
        progress < 0.5 ? 2 * progress * progress : 1 - std::pow(-2 * progress + 2, 2) / 2;
    // Checked on every frame of the second half, not just at the middle, so a target that changes
    // late in the fade is still shown before it ends.
    if (progress >= 0.5 && content_.get_visible_child_name() != fadeTarget_)
        content_.set_visible_child(fadeTarget_);
    // At progress 0.25 eased is 0.125 and the opacity 0.75; at 0.5 they are 0.5 and 0; at 0.75
    // eased is 0.875 and the opacity 0.75 again. The last frame gives exactly 1.
    content_.set_opacity(std::abs(1 - 2 * eased));
    if (progress < 1) return true;
    fadeTick_ = 0;
    return false;
}

// The steps follow the development server and the installer of the moment, which AppState
// replaces as a project goes on.
void OpenView::followProjectParts() {
    const auto server = appState_.devServer();
    // The weak pointer does not keep a replaced server alive. While the server is the same nothing
    // is reconnected, so repeated updates do not pile up handlers.
    if (server != followedServer_.lock()) {
        serverChanged_.disconnect();
        followedServer_ = server;
        if (server) serverChanged_ = server->signalChanged().connect([this] { update(); });
    }
    const auto installer = appState_.dependencyManager();
    if (installer != followedInstaller_.lock()) {
        installerChanged_.disconnect();
        followedInstaller_ = installer;
        if (installer) installerChanged_ = installer->signalChanged().connect([this] { update(); });
    }
}

// Combines the account's state with that of the clone flow, so a change in either has to come
// through here.
void OpenView::showGitHubSection() {
    openOptions_.gitHubSection().show(GitHubSectionModel::from(GitHubSectionModel::Inputs::of(
        gitHubAuth_, cloneFlow_->cloningRepoId(), cloneFlow_->cloneError())));
}

void OpenView::followCloneFlow() {
    showGitHubSection();

    // While a clone or pull runs nothing else may open a project: its late load would
    // replace what was opened meanwhile.
    const bool busy = cloneFlow_->isBusy();
    openOptions_.set_sensitive(!busy);
    holdOpenActions(busy);

    const CloneFlow& flow = *cloneFlow_;
    // The flow's state decides and the dialog follows it: created when the question comes up,
    // retired when the flow drops it, and otherwise refreshed, for example when pulling begins.
    // The dialog's buttons only call the flow.
    if (flow.showDuplicateDialog() && !duplicateDialog_) {
        duplicateDialog_ = std::make_unique<DuplicateRepoDialog>(window());
        duplicateDialog_->signalOpenAndPull().connect([this] {
            if (const auto& path = cloneFlow_->existingProjectPath())
                cloneFlow_->openAndPull(*path);
        });
        duplicateDialog_->signalCloneFreshCopy().connect([this] { cloneFlow_->cloneFreshCopy(); });
        duplicateDialog_->signalCancel().connect([this] { cloneFlow_->cancelDuplicateDialog(); });
        duplicateDialog_->show(flow.duplicateRepo(), flow.existingProjectPath(), flow.isPulling());
        duplicateDialog_->present();
    } else if (!flow.showDuplicateDialog() && duplicateDialog_) {
        // This can run inside a click handler of the dialog itself, so the dialog must not be
        // deleted here.
        retire(std::move(duplicateDialog_));
    } else if (duplicateDialog_) {
        duplicateDialog_->show(flow.duplicateRepo(), flow.existingProjectPath(), flow.isPulling());
    }
}

// heldOpenAction_ is also the flag for holding, so repeated calls with the same value change
// nothing.
void OpenView::holdOpenActions(bool hold) {
    if (hold && !heldOpenAction_) {
        auto* root = window();
        auto application = root ? root->get_application() : nullptr;
        // Without a window or application nothing is held, and the next call with hold set tries
        // again.
        if (!application) return;
        heldOpenAction_ = std::dynamic_pointer_cast<Gio::SimpleAction>(
            application->lookup_action(AppMenu::openProjectAction));
        if (heldOpenAction_) heldOpenAction_->set_enabled(false);
    } else if (!hold && heldOpenAction_) {
        // Works through the kept reference and needs no window, so it also succeeds from the
        // destructor.
        heldOpenAction_->set_enabled(true);
        heldOpenAction_.reset();
    }
}

void OpenView::dismissLoadError() { appState_.setLoadError(std::nullopt); }

void OpenView::chooseApp(const DiscoveredApp& app) {
    selectedApp_ = app;
    // selectedApp_ belongs to the view, and changing it raises no signal, so the picker has to be
    // refreshed by hand.
    update();
}

void OpenView::startSelectedApp() {
    if (selectedApp_) appState_.selectApp(*selectedApp_);
}

void OpenView::cancelAppPicker() {
    appState_.clearAppPicker();
    selectedApp_.reset();
    update();
}

void OpenView::openProjectFolder() {
    // The answer comes later, when the view may be gone, so alive is checked before this is used.
    // A cancelled panel answers with none and loads nothing.
    folderChooser_->choose(window(), {"Select a project folder", "Open", false},
                           [this, alive = std::weak_ptr<bool>(alive_)](auto folder) {
                               if (alive.lock() && folder) appState_.loadProject(*folder);
                           });
}

void OpenView::openRecentFromBrowser(const std::string& path) {
    // Closing only retires the sheet, so a path that belongs to it stays valid for the load below.
    setShowAllRecents(false);
    appState_.loadProject(path);
}

void OpenView::cloneFromBrowser(const GitHubRepo& repo) {
    setShowReposBrowser(false);
    cloneFlow_->startClone(repo);
}

void OpenView::setShowReposBrowser(bool show) {
    // Showing an open sheet or closing a closed one does nothing; the pointer itself is the open
    // state.
    if (show && !reposSheet_) {
        reposSheet_ = std::make_unique<ReposBrowserSheet>(
            window(), gitHubAuth_, [this](const GitHubRepo& repo) { cloneFromBrowser(repo); });
        reposSheet_->signalDismiss().connect([this] { setShowReposBrowser(false); });
        reposSheet_->present();
    } else if (!show && reposSheet_) {
        retire(std::move(reposSheet_));
    }
}

void OpenView::setShowAllRecents(bool show) {
    if (show && !recentsSheet_) {
        // The sheet gets the list from the last loadRecentProjects; the store is not read again
        // here.
        recentsSheet_ = std::make_unique<RecentsBrowserSheet>(
            window(), recentProjects_,
            [this](const std::string& path) { openRecentFromBrowser(path); });
        recentsSheet_->signalDismiss().connect([this] { setShowAllRecents(false); });
        recentsSheet_->present();
    } else if (!show && recentsSheet_) {
        retire(std::move(recentsSheet_));
    }
}

// Taking the pointer by value empties the caller's member at once, so a new sheet can be opened
// before the old one is deleted. Inside this method, window means the parameter, not the method of
// that name.
void OpenView::retire(std::unique_ptr<Gtk::Window> window) {
    window->hide();
    retired_.push_back(std::move(window));
    // The first task to run deletes all the windows retired so far, and later ones find the list
    // empty. If the view went first, its windows went with it and the task does nothing.
    MainQueue::post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) retired_.clear();
    });
}

// Null until the view has been placed in a window.
Gtk::Window* OpenView::window() { return dynamic_cast<Gtk::Window*>(get_root()); }

}  // namespace vantry
