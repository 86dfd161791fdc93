// The start screen in a real window under Xvfb: a fake GitHub on a loopback port behind the
// real account object, a stand-in folder panel, real git for the clones and the real
// project pipeline of AppState. Each state it passes is kept as a screenshot.
#include "start/open_view.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>

#include "../git_ui/sheet_test_support.h"
#include "app/app_menu.h"
#include "fake_github.h"
#include "git_repo.h"
#include "platform/defaults_store.h"
#include "platform/main_queue.h"
#include "stand_in_browser.h"
#include "start/duplicate_repo_dialog.h"
#include "start/folder_chooser.h"
#include "start/recents_browser_sheet.h"
#include "start/repos_browser_sheet.h"
#include "state/app_state.h"
#include "storage/recent_projects.h"
#include "stub_npm.h"
#include "toolkit_test.h"
#include "x_input.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Content = GitHubSectionModel::Content;

namespace {

// Answers every folder panel with the folder it is told, a moment later, as a panel does.
class StandInFolderChooser : public FolderChooser {
  public:
    void choose(Gtk::Window*, const FolderRequest& request, Chosen chosen) override {
        requests.push_back(request);
        MainQueue::post([this, chosen, answer = answer] {
            chosen(answer);
            ++answered;
        });
    }

    std::vector<FolderRequest> requests;
    size_t answered = 0;
    std::optional<std::string> answer;
};

class OpenViewTest : public test::FakeGitHubTest {
  protected:
    static void SetUpTestSuite() { test::startStyledToolkit(); }

    void SetUp() override {
        FakeGitHubTest::SetUp();
        RecentProjects::saveRecentProjects(DefaultsStore::standard(), {});
    }

    void TearDown() override {
        view_.reset();
        window_.reset();
        test::runMainLoopFor(20ms);
        FakeGitHubTest::TearDown();
    }

    // The start screen in its own window, as ContentView shows it.
    OpenView& show() {
        OpenView::Seams seams;
        seams.folderChooser = chooser_;
        seams.cloneOptions.allowFileUrls = true;
        view_ = std::make_unique<OpenView>(state_, manager(), seams);
        window_ = std::make_unique<Gtk::Window>();
        window_->set_title("Start screen test");
        window_->set_default_size(1000, 720);
        window_->set_child(*view_);
        window_->present();
        EXPECT_TRUE(test::runMainLoopUntil([&] { return view_->get_width() > 0; }));
        return *view_;
    }

    // A signed-in account with these repositories on the fake GitHub.
    void signIn(const std::vector<std::string>& repos) {
        std::string list;
        for (size_t i = 0; i < repos.size(); ++i) list += (i ? "," : "") + repos[i];
        github.serve("/user", test::jsonAnswer(200, test::userJson("ada")));
        github.serve("/user/repos", test::jsonAnswer(200, "[" + list + "]"));
        storeToken("gho_test");
    }

    static void click(Gtk::Button& button) {
        ASSERT_TRUE(button.is_sensitive()) << "a disabled button was clicked";
        g_signal_emit_by_name(button.gobj(), "clicked");
    }

    void screenshot(const std::string& name) { test::paintedScreenshot("start_" + name + ".png"); }

    // Recent projects whose folders exist, newest first.
    std::vector<RecentProject> storeRecents(const std::vector<std::string>& names) {
        std::vector<RecentProject> projects;
        for (const auto& name : names) {
            fs::create_directories(dir_ / "recent" / name);
            projects.push_back({DiscoveredApp::newId(), (dir_ / "recent" / name).string(), name,
                                std::chrono::system_clock::now()});
        }
        RecentProjects::saveRecentProjects(DefaultsStore::standard(), projects);
        return projects;
    }

    // The stand-in GitHub's repository: a bare repository with one commit, cloned by file URL.
    std::string bareRepository(const std::string& name) {
        const fs::path bare = dir_ / "github" / (name + ".git");
        const fs::path work = dir_ / "work" / name;
        test::gitInitBare(bare);
        test::gitInit(work);
        test::writeFile(work / "README.md", "v1\n");
        test::gitCommitAll(work, "First");
        test::git(work, {"remote", "add", "origin", "file://" + bare.string()});
        test::git(work, {"push", "-q", "origin", "main"});
        return "file://" + bare.string();
    }

    static std::string repoJsonWithUrl(int id, const std::string& name, const std::string& url) {
        std::string json = test::repoJson(id, name);
        const std::string github = "https://github.com/ada/" + name + ".git";
        json.replace(json.find(github), github.size(), url);
        return json;
    }

    // A copy of "demo-app" cloned earlier and listed among the recent projects as
    // `listedAs`, while GitHub has moved on since; signed in with the repository listed.
    fs::path aRecentCopyBehindGitHub(const std::string& listedAs) {
        const std::string url = bareRepository("demo-app");
        const fs::path copy = dir_ / "mine" / "demo-app";
        test::git(dir_.path(), {"clone", "-q", url, copy.string()});
        const fs::path work = dir_ / "work" / "demo-app";
        test::writeFile(work / "README.md", "v2\n");
        test::gitCommitAll(work, "Second");
        test::git(work, {"push", "-q", "origin", "main"});
        RecentProjects::saveRecentProjects(
            DefaultsStore::standard(),
            {{DiscoveredApp::newId(), copy.string(), listedAs, std::chrono::system_clock::now()}});
        signIn({repoJsonWithUrl(7, "demo-app", url)});
        return copy;
    }

    // A monorepo of two apps, web (Next.js) and admin (Vite), whose dev servers say ready.
    fs::path monorepo() {
        const fs::path root = dir_ / "mono";
        test::writeFile(root / "turbo.json", "{}");
        const std::string server = std::string(VANTRY_TEST_FIXTURES) + "/servers/dev_server.js";
        auto writeApp = [&](const std::string& name, const std::string& framework) {
            test::writeFile(root / "apps" / name / "package.json",
                            R"({"name": ")" + name + R"(", "scripts": {"dev": "node )" + server +
                                " --listen --port " + std::to_string(test::freeLoopbackPort()) +
                                R"( --say ready"}, "dependencies": {")" + framework +
                                R"(": "1.0.0", "react": "18.3.1"}})");
        };
        writeApp("web", "next");
        writeApp("admin", "vite");
        return root;
    }

    bool logHasLoading(const std::string& path) {
        return logHas("[Vantry] Loading project at: " + path);
    }

    GitHubSection& gitHubSection() { return view_->openOptions().gitHubSection(); }

    test::TempDir dir_;
    std::shared_ptr<StandInFolderChooser> chooser_ = std::make_shared<StandInFolderChooser>();
    AppState state_;
    std::unique_ptr<Gtk::Window> window_;
    std::unique_ptr<OpenView> view_;
};

}  // namespace

TEST_F(OpenViewTest, SignedOutTheOpenOptionsOpenAFolderOrARecentProject) {
    test::StandInBrowser browser;
    auto& view = show();
    EXPECT_EQ(view.shownContent(), StartContent::openOptions);
    EXPECT_EQ(gitHubSection().shownContent(), Content::signInButton);
    EXPECT_FALSE(view.openOptions().showsRecentProjects()) << "no recent projects, no section";
    screenshot("signed_out");

    // Recent projects are read when the start screen is brought up, not while it is up.
    const auto recents = storeRecents({"p1", "p2", "p3", "p4", "p5", "p6", "p7"});
    EXPECT_TRUE(view.recentProjects().empty());
    view_.reset();
    show();
    auto& section = view_->openOptions().recentProjectsSection();
    ASSERT_TRUE(view_->openOptions().showsRecentProjects());
    EXPECT_EQ(section.rows().size(), 5u);
    EXPECT_TRUE(section.viewAllButton().get_visible());
    EXPECT_EQ(section.viewAllButton().get_label(), "View all (7)");
    screenshot("recent_projects");

    // The folder panel: cancelled changes nothing; a folder is opened as it is.
    chooser_->answer.reset();
    const auto screenBefore = state_.currentScreen();
    click(view_->openOptions().openProjectButton());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chooser_->answered == 1; }));
    ASSERT_EQ(chooser_->requests.size(), 1u);
    EXPECT_EQ(chooser_->requests[0].title, "Select a project folder");
    EXPECT_FALSE(chooser_->requests[0].createFolders);
    EXPECT_EQ(state_.currentScreen(), screenBefore);
    const fs::path empty = dir_ / "empty-folder";
    fs::create_directories(empty);
    chooser_->answer = empty.string();
    click(view_->openOptions().openProjectButton());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return logHasLoading(empty.string()); }));
    // No app there: the reason shows in the banner above the open options.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state_.loadError().has_value(); }));
    EXPECT_TRUE(view_->loadErrorBanner().get_visible());
    EXPECT_EQ(view_->loadErrorBanner().text(), *state_.loadError());
    EXPECT_EQ(view_->shownContent(), StartContent::openOptions);
    screenshot("load_error");
    click(view_->loadErrorBanner().dismissButton());
    EXPECT_FALSE(state_.loadError());
    EXPECT_FALSE(view_->loadErrorBanner().get_visible());

    // The recent-project browser lists all seven, searches them, and opens one.
    click(section.viewAllButton());
    ASSERT_TRUE(view_->showAllRecents());
    auto* sheet = view_->recentsBrowser();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sheet->get_mapped(); }));
    EXPECT_EQ(sheet->rows().size(), 7u);
    EXPECT_EQ(sheet->rows()[0]->subtitle(), recents[0].path);
    EXPECT_EQ(sheet->rows()[0]->subtitleCut(), Pango::EllipsizeMode::MIDDLE);
    sheet->setSearchText("P3");
    ASSERT_EQ(sheet->rows().size(), 1u);
    EXPECT_TRUE(sheet->clearButton().get_visible());
    screenshot("recents_browser");
    sheet->setSearchText("no such project");
    EXPECT_TRUE(sheet->showsEmptyText());
    click(sheet->clearButton());
    EXPECT_EQ(sheet->rows().size(), 7u);
    click(*sheet->rows()[2]);
    EXPECT_FALSE(view_->showAllRecents()) << "the sheet closes before the project loads";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return logHasLoading(recents[2].path); }));

    // The sign-in button hands over to the browser.
    click(gitHubSection().signInButton());
    ASSERT_TRUE(browser.waitForUrls(1));
    EXPECT_NE(browser.urls().front().find("/login/oauth/authorize"), std::string::npos);
    EXPECT_EQ(gitHubSection().shownContent(), Content::signInButton) << "until GitHub answers";
}

TEST_F(OpenViewTest, SignedInTheSectionFollowsTheAccountAndTheBrowserSearchesIt) {
    std::vector<std::string> repos;
    for (const char* name : {"my-app", "mapper", "shop", "blog", "docs", "site"})
        repos.push_back(test::repoJson(static_cast<int>(repos.size()) + 1, name));
    signIn(repos);
    auto& view = show();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return gitHubSection().shownContent() == Content::list; }));
    EXPECT_EQ(gitHubSection().login(), "ada");
    EXPECT_EQ(gitHubSection().rows().size(), 5u);
    EXPECT_EQ(gitHubSection().viewAllButton().get_label(), "View all (6)");
    screenshot("signed_in");

    click(gitHubSection().viewAllButton());
    auto* sheet = view.reposBrowser();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->rows().size(), 6u);
    sheet->setSearchText("APP");
    ASSERT_EQ(sheet->rows().size(), 2u);  // my-app, mapper
    EXPECT_EQ(sheet->rows()[1]->title(), "mapper");
    screenshot("repos_browser");

    // A fetch while the sheet is open shows in both; signing out empties the sheet at once.
    github.serve("/user/repos", {.hold = true});
    click(gitHubSection().signOutButton());
    EXPECT_EQ(gitHubSection().shownContent(), Content::signInButton);
    EXPECT_TRUE(sheet->rows().empty());
    EXPECT_TRUE(sheet->showsEmptyText());
    click(sheet->closeButton());
    EXPECT_FALSE(view.showReposBrowser());

    // Loading, then an error with Retry, then the list again.
    storeToken("gho_again");
    auto& account = manager();
    account.validateToken("gho_again");
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return gitHubSection().shownContent() == Content::loading; }));
    github.serve("/user/repos", test::jsonAnswer(500, "{}"));
    github.release();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return gitHubSection().shownContent() == Content::error; }));
    EXPECT_EQ(gitHubSection().errorText(), "Failed to load repositories");
    github.serve("/user/repos", test::jsonAnswer(200, "[" + repos[0] + "]"));
    click(gitHubSection().retryButton());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return gitHubSection().shownContent() == Content::list; }));
    EXPECT_EQ(gitHubSection().rows().size(), 1u);
    EXPECT_FALSE(gitHubSection().viewAllButton().get_visible());
}

// From a tap on a repository to the project's start: the folder panel, the clone with its
// progress on the row and everything else that opens a project held, then the load.
TEST_F(OpenViewTest, ACloneRunsFromTheRowToTheProjectStart) {
    const std::string url = bareRepository("demo-app");
    signIn({test::repoJson(1, "shop"), repoJsonWithUrl(2, "demo-app", url)});
    auto application =
        Gtk::Application::create("com.vantry.test.start", Gio::Application::Flags::NON_UNIQUE);
    ASSERT_TRUE(application->register_application());
    auto openAction = application->add_action(AppMenu::openProjectAction, [] {});
    auto& view = show();
    application->add_window(*window_);
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return gitHubSection().shownContent() == Content::list; }));

    // What the screen holds at the moment the clone starts.
    struct Seen {
        bool optionsEnabled = true;
        bool menuEnabled = true;
        std::vector<bool> rowsEnabled;
        std::vector<bool> rowsCloning;
    };
    std::optional<Seen> whileCloning;
    view.cloneFlow().signalChanged().connect([&] {
        if (whileCloning || !view.cloneFlow().cloningRepoId()) return;
        Seen seen{view.openOptions().is_sensitive(), openAction->get_enabled(), {}, {}};
        for (auto* row : gitHubSection().rows()) {
            seen.rowsEnabled.push_back(row->get_sensitive());
            seen.rowsCloning.push_back(row->isCloning());
        }
        whileCloning = seen;
    });

    const fs::path parent = dir_ / "projects";
    fs::create_directories(parent);
    chooser_->answer = parent.string();
    click(*gitHubSection().rows()[1]);
    ASSERT_EQ(chooser_->requests.size(), 1u);
    EXPECT_EQ(chooser_->requests[0].title, "Choose where to clone 'demo-app'");
    EXPECT_EQ(chooser_->requests[0].acceptLabel, "Clone Here");

    const fs::path destination = parent / "demo-app";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return logHasLoading(destination.string()); }, 30s));
    ASSERT_TRUE(whileCloning.has_value());
    EXPECT_FALSE(whileCloning->optionsEnabled);
    EXPECT_FALSE(whileCloning->menuEnabled) << "File > Open Project... stays usable";
    EXPECT_EQ(whileCloning->rowsEnabled, (std::vector<bool>{false, false}));
    EXPECT_EQ(whileCloning->rowsCloning, (std::vector<bool>{false, true}));

    EXPECT_EQ(test::readFile(destination / "README.md"), "v1\n");
    EXPECT_TRUE(openAction->get_enabled());
    EXPECT_TRUE(view.openOptions().is_sensitive());
    EXPECT_FALSE(gitHubSection().rows()[1]->isCloning());
    // The clone holds no app, so the pipeline says so on the start screen.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state_.loadError().has_value(); }));
    screenshot("cloned");

    // The same repository again: its folder is there now.
    click(*gitHubSection().rows()[1]);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return gitHubSection().showsCloneError(); }));
    EXPECT_EQ(gitHubSection().cloneErrorText(),
              "Folder 'demo-app' already exists at this location");
    screenshot("clone_error");
    application->remove_window(*window_);
}

TEST_F(OpenViewTest, ARecentCopyIsOfferedPulledAndOpened) {
    const fs::path copy = aRecentCopyBehindGitHub("Demo-App");
    auto& view = show();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return gitHubSection().shownContent() == Content::list; }));

    click(*gitHubSection().rows()[0]);
    ASSERT_TRUE(view.showDuplicateDialog());
    auto* dialog = view.duplicateDialog();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dialog->get_mapped(); }));
    EXPECT_TRUE(dialog->get_modal());
    EXPECT_EQ(dialog->get_transient_for(), window_.get());
    EXPECT_EQ(dialog->detailText(), "'demo-app' is already cloned at:");
    EXPECT_EQ(dialog->pathText(), copy.string());
    EXPECT_TRUE(chooser_->requests.empty());
    screenshot("duplicate_dialog");

    // "Clone Fresh Copy" asks where; a cancelled panel leaves nothing behind.
    chooser_->answer.reset();
    click(dialog->cloneFreshCopyButton());
    EXPECT_FALSE(view.showDuplicateDialog());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return chooser_->requests.size() == 1; }));
    EXPECT_EQ(chooser_->requests[0].title, "Choose where to clone 'demo-app'");

    click(*gitHubSection().rows()[0]);
    ASSERT_TRUE(view.showDuplicateDialog());
    click(view.duplicateDialog()->openAndPullButton());
    EXPECT_FALSE(view.showDuplicateDialog()) << "the question closes at once";
    EXPECT_FALSE(view.openOptions().is_sensitive()) << "nothing else opens while it pulls";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return logHasLoading(copy.string()); }, 30s));
    EXPECT_EQ(test::readFile(copy / "README.md"), "v2\n");
    EXPECT_FALSE(view.cloneFlow().cloneError());
    EXPECT_TRUE(view.openOptions().is_sensitive());
}

// A monorepo stops at the picker; the chosen app is installed and started while the steps
// say what happens.
TEST_F(OpenViewTest, AMonorepoIsPickedInstalledAndStartedStepByStep) {
    const fs::path root = monorepo();
    const fs::path release = dir_ / "release-install";
    test::StubNpm npm("while [ ! -e " + release.string() +
                      " ]; do sleep 0.05; done; mkdir -p node_modules/next");

    auto& view = show();
    state_.loadProject(root.string());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return view.shownContent() == StartContent::appPicker; }));
    auto& picker = view.appPicker();
    EXPECT_EQ(picker.menuLabel(), "admin") << "the first app is preselected";
    EXPECT_TRUE(picker.startButton().get_sensitive());
    EXPECT_FALSE(picker.showsBackendLine());
    ASSERT_EQ(picker.menuItems().size(), 2u);
    EXPECT_EQ(picker.menuItems()[1]->get_label(), "web (Next.js)");
    screenshot("app_picker");

    // Cancel leaves the picker for the open options; a second detection keeps the choice.
    click(picker.cancelButton());
    EXPECT_EQ(view.shownContent(), StartContent::openOptions);
    EXPECT_EQ(state_.currentScreen(), AppState::Screen::appPicker);
    EXPECT_FALSE(view.selectedApp());
    state_.loadProject(root.string());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return view.shownContent() == StartContent::appPicker; }));

    click(*picker.menuItems()[1]);
    EXPECT_EQ(picker.menuLabel(), "web");
    click(picker.startButton());
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return view.shownContent() == StartContent::installingSteps &&
               view.installingSteps().row(1).text().starts_with("Installing packages with");
    }));
    EXPECT_EQ(view.installingSteps().row(0).text(), "Found Next.js");
    EXPECT_EQ(view.installingSteps().row(0).shownIcon(), StepIcon::done);
    EXPECT_TRUE(view.installingSteps().row(1).isSpinning());
    screenshot("installing");

    test::writeFile(release, "");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return state_.currentScreen() == AppState::Screen::canvas; }, 60s));
    EXPECT_EQ(state_.projectInfo()->path, (root / "apps" / "web").string());
    EXPECT_EQ(view.startingSteps().row(1).shownIcon(), StepIcon::done);
    state_.closeProject(false);
}

// A start screen built while the picker's list is already published (after the canvas, for
// example) preselects nothing: the user chooses.
TEST_F(OpenViewTest, AStartScreenBuiltOverAPublishedListPreselectsNothing) {
    state_.loadProject(monorepo().string());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state_.discoveredApps().empty(); }));
    auto& view = show();
    ASSERT_EQ(view.shownContent(), StartContent::appPicker);
    auto& picker = view.appPicker();
    EXPECT_FALSE(view.selectedApp());
    EXPECT_EQ(picker.menuLabel(), "Choose app...");
    EXPECT_FALSE(picker.startButton().get_sensitive());
    screenshot("app_picker_unchosen");

    click(*picker.menuItems()[1]);
    EXPECT_EQ(picker.menuLabel(), "web");
    EXPECT_TRUE(picker.startButton().get_sensitive());
}

// The card of the open options is 240 wide, its padding included, whatever it lists: long
// names of repositories, descriptions and recent projects are cut at its edge.
TEST_F(OpenViewTest, TheCardKeepsItsWidthWhateverItLists) {
    const std::string longName = "a-repository-whose-name-goes-on-and-on-and-on";
    std::string withDescription = test::repoJson(2, "shop");
    const std::string none = R"("description": null)";
    withDescription.replace(withDescription.find(none), none.size(),
                            R"("description": "A description far longer than any card is wide")");
    struct Case {
        const char* name;
        std::vector<std::string> repos;  // signed in with these, when any
        std::vector<std::string> recents;
    };
    const Case cases[] = {
        {"signed_out", {}, {}},
        {"short_names", {test::repoJson(1, "shop")}, {"p1"}},
        {"long_names",
         {test::repoJson(1, longName), withDescription},
         {"a-recent-project-with-a-name-longer-than-the-card"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeychainStore::clearGitHubToken();
        KeychainStore::resetCacheForTesting();
        storeRecents(c.recents);
        if (!c.repos.empty()) signIn(c.repos);
        view_.reset();
        window_.reset();
        auto& view = show();
        if (!c.repos.empty()) {
            ASSERT_TRUE(test::runMainLoopUntil(
                [&] { return gitHubSection().shownContent() == Content::list; }));
        }
        auto& card = view.openOptions();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return card.get_mapped(); }));
        test::shoot(view, std::string("start_card_") + c.name);
        graphene_rect_t box;
        ASSERT_TRUE(
            gtk_widget_compute_bounds(GTK_WIDGET(card.gobj()), GTK_WIDGET(view.gobj()), &box));
        EXPECT_EQ(box.size.width, OpenOptionsView::cardWidth);
        for (auto* row : gitHubSection().rows()) {
            graphene_rect_t rowBox;
            ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(row->gobj()), GTK_WIDGET(card.gobj()),
                                                  &rowBox));
            EXPECT_LE(rowBox.origin.x + rowBox.size.width, OpenOptionsView::cardWidth)
                << "a row stays inside the card";
        }
        if (!c.repos.empty()) {
            EXPECT_FALSE(gitHubSection().loginIsCut()) << "a short login is shown whole";
            EXPECT_EQ(gitHubSection().rows().front()->nameIsCut(),
                      gitHubSection().rows().front()->repo().name == longName);
        }
        TearDown();
    }
}

// Between the starting and the installing steps the content fades out and back in: at no
// frame are both lists drawn, so the step texts, which sit at the same places, never lie
// over each other. The fade takes the frame clock's 0.2 s and ends fully drawn.
TEST_F(OpenViewTest, TheStepsChangeWithoutTheirTextsDrawnOverEachOther) {
    auto& view = show();
    state_.setCurrentScreen(AppState::Screen::loading);
    auto& area = view.contentArea();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return view.startingSteps().get_mapped() && area.get_opacity() == 1.0; }));

    struct Frame {
        bool installing;
        bool starting;
        double opacity;
        gint64 time;
    };
    std::vector<Frame> frames;
    auto clock = view.get_frame_clock();
    ASSERT_TRUE(clock);
    auto record = clock->signal_paint().connect([&] {
        frames.push_back({view.installingSteps().get_mapped(), view.startingSteps().get_mapped(),
                          area.get_opacity(), clock->get_frame_time()});
    });
    for (const auto screen : {AppState::Screen::installing, AppState::Screen::loading}) {
        frames.clear();
        state_.setCurrentScreen(screen);
        auto& arriving =
            screen == AppState::Screen::installing ? view.installingSteps() : view.startingSteps();
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            return arriving.get_mapped() && area.get_opacity() == 1.0 && frames.size() > 2;
        }));
        test::shoot(view, screen == AppState::Screen::installing ? "start_steps_installing"
                                                                 : "start_steps_starting");
        double lowest = 1;
        for (const auto& frame : frames) {
            EXPECT_FALSE(frame.installing && frame.starting) << "both lists drawn at once";
            lowest = std::min(lowest, frame.opacity);
        }
        // A frame between the fade's first and last is drawn part-transparent; how far down
        // the frames caught it depends on how often a loaded machine paints.
        EXPECT_LT(lowest, 1.0) << "the content faded";
        EXPECT_GE(frames.back().time - frames.front().time, 150'000) << "over about 0.2 s";
    }
    record.disconnect();
}

// "Repository Already Exists" is a question: it opens with Cancel holding the keyboard, and
// Return, Space and Escape each answer Cancel: nothing is pulled, cloned or opened.
TEST_F(OpenViewTest, TheRepositoryQuestionAnswersCancelToEveryKey) {
    const fs::path copy = aRecentCopyBehindGitHub("demo-app");
    auto& view = show();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return gitHubSection().shownContent() == Content::list; }));

    for (const char* key : {"Return", "space", "Escape"}) {
        SCOPED_TRACE(key);
        click(*gitHubSection().rows()[0]);
        auto* dialog = view.duplicateDialog();
        ASSERT_NE(dialog, nullptr);
        test::XInput input(*dialog);
        input.focus();
        EXPECT_EQ(dialog->get_focus(), &dialog->cancelButton());
        EXPECT_EQ(dialog->get_default_widget(), &dialog->cancelButton());
        test::shoot(*dialog, std::string("start_duplicate_dialog_keys_") + key);
        input.key(key);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return !view.showDuplicateDialog(); }));
        EXPECT_FALSE(view.cloneFlow().duplicateRepo()) << "answered as Cancel";
        EXPECT_FALSE(view.cloneFlow().isBusy());
        EXPECT_TRUE(chooser_->requests.empty()) << "no fresh copy was asked for";
        EXPECT_EQ(test::readFile(copy / "README.md"), "v1\n") << "nothing was pulled";
        EXPECT_FALSE(logHasLoading(copy.string())) << "nothing was opened";
    }
}

// The repository and recent-project browsers open with the keyboard in their search field
// (what is typed at once searches), and Escape pressed there closes them.
TEST_F(OpenViewTest, TheBrowserSheetsOpenSearchingFromTheKeyboardAndEscapeClosesThem) {
    storeRecents({"p1", "p2", "p3", "p4", "p5", "p6"});
    std::vector<std::string> repos;
    for (int id = 1; id <= 6; ++id) repos.push_back(test::repoJson(id, "r" + std::to_string(id)));
    signIn(repos);
    auto& view = show();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return gitHubSection().shownContent() == Content::list; }));
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<Gtk::Window*()> sheet;
        std::function<bool()> shown;
    };
    const Case cases[] = {
        {"repositories", [&] { click(gitHubSection().viewAllButton()); },
         [&]() -> Gtk::Window* { return view.reposBrowser(); },
         [&] { return view.showReposBrowser(); }},
        {"recent projects",
         [&] { click(view.openOptions().recentProjectsSection().viewAllButton()); },
         [&]() -> Gtk::Window* { return view.recentsBrowser(); },
         [&] { return view.showAllRecents(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        auto* sheet = dynamic_cast<BrowserSheet*>(c.sheet());
        ASSERT_NE(sheet, nullptr);
        test::XInput input(*sheet);
        input.focus();
        input.type("r");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return sheet->searchText() == "r"; }));
        input.key("Escape");
        EXPECT_TRUE(test::runMainLoopUntil([&] { return !c.shown(); }));
    }
}
