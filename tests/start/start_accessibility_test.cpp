// The start screen and its sheets as a screen reader and the keyboard meet them: each
// window's accessibility tree, read over AT-SPI by another process, names every control in
// words a person understands (the repository rows, the recent projects, the icon buttons),
// Tab pressed for real reaches every control shown, and the browsers open with the keyboard
// in their search field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "accessibility_audit.h"
#include "fake_github.h"
#include "platform/defaults_store.h"
#include "platform/main_queue.h"
#include "start/browser_sheet.h"
#include "start/duplicate_repo_dialog.h"
#include "start/folder_chooser.h"
#include "start/open_view.h"
#include "start/progress_steps_view.h"
#include "start/recents_browser_sheet.h"
#include "start/repos_browser_sheet.h"
#include "state/app_state.h"
#include "storage/recent_projects.h"
#include "toolkit_test.h"
#include "x_input.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::IsSupersetOf;
using Content = GitHubSectionModel::Content;

namespace {

// Folder panels are answered with a cancel: nothing here opens one on purpose.
class CancellingFolderChooser : public FolderChooser {
  public:
    void choose(Gtk::Window*, const FolderRequest&, Chosen chosen) override {
        MainQueue::post([chosen] { chosen(std::nullopt); });
    }
};

class StartAccessibilityTest : public test::FakeGitHubTest {
  protected:
    static void SetUpTestSuite() { test::startStyledToolkit(); }

    void TearDown() override {
        view_.reset();
        window_.reset();
        test::runMainLoopFor(20ms);
        FakeGitHubTest::TearDown();
    }

    OpenView& show() {
        OpenView::Seams seams;
        seams.folderChooser = std::make_shared<CancellingFolderChooser>();
        view_ = std::make_unique<OpenView>(state_, manager(), seams);
        window_ = std::make_unique<Gtk::Window>();
        window_->set_title("Start");
        window_->set_default_size(1000, 720);
        window_->set_child(*view_);
        window_->present();
        EXPECT_TRUE(test::waitUntilLaidOut(*view_));
        return *view_;
    }

    // Recent projects whose folders exist (not git repositories), newest first.
    void storeRecents(const std::vector<std::string>& names) {
        std::vector<RecentProject> projects;
        for (const auto& name : names) {
            fs::create_directories(dir_ / name);
            projects.push_back({DiscoveredApp::newId(), (dir_ / name).string(), name,
                                std::chrono::system_clock::now()});
        }
        RecentProjects::saveRecentProjects(DefaultsStore::standard(), projects);
    }

    void signIn(const std::vector<std::string>& repositories) {
        std::string list;
        int id = 0;
        for (const auto& name : repositories) {
            if (id) list += ",";
            list += test::repoJson(++id, name);
        }
        github.serve("/user", test::jsonAnswer(200, test::userJson("ada")));
        github.serve("/user/repos", test::jsonAnswer(200, "[" + list + "]"));
        storeToken("gho_test");
    }

    static void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

    test::TempDir dir_;
    AppState state_;
    std::unique_ptr<Gtk::Window> window_;
    std::unique_ptr<OpenView> view_;
};

}  // namespace

TEST_F(StartAccessibilityTest, TheStartScreenAndItsSheetsAreNamedAndReachedByTab) {
    storeRecents({"shop", "blog", "docs", "site", "demo-app", "extra"});
    signIn({"demo-app", "my-app", "mapper", "shop", "blog", "docs"});
    auto& view = show();
    auto& gitHub = view.openOptions().gitHubSection();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return gitHub.shownContent() == Content::list; }));
    state_.setLoadError(std::string("No app found in this folder"));
    EXPECT_THAT(test::auditWindow("Start", view),
                IsSupersetOf({"Dismiss", "Open project", "Sign out", "demo-app", "my-app",
                              "View all (6)", "shop", "site"}));

    click(gitHub.viewAllButton());
    ASSERT_TRUE(view.reposBrowser());
    ASSERT_TRUE(test::waitUntilLaidOut(*view.reposBrowser()));
    EXPECT_THAT(test::auditWindow("Clone Repository", *view.reposBrowser()),
                IsSupersetOf({"Close", "Search repositories...", "demo-app", "docs"}));
    view.setShowReposBrowser(false);

    click(view.openOptions().recentProjectsSection().viewAllButton());
    ASSERT_TRUE(view.recentsBrowser());
    ASSERT_TRUE(test::waitUntilLaidOut(*view.recentsBrowser()));
    // A search shows the clear button (a project's folder path is searched too).
    view.recentsBrowser()->setSearchText("extra");
    EXPECT_THAT(test::auditWindow("Recent Projects", *view.recentsBrowser()),
                IsSupersetOf({"Close", "Search projects...", "Clear search", "extra"}));
    view.setShowAllRecents(false);

    // A repository already among the recent projects: the question of what to do with it.
    click(*gitHub.rows()[0]);
    ASSERT_TRUE(view.duplicateDialog());
    ASSERT_TRUE(test::waitUntilLaidOut(*view.duplicateDialog()));
    EXPECT_THAT(test::auditWindow("Repository Already Exists", *view.duplicateDialog()),
                IsSupersetOf({"Open & Pull Latest", "Clone Fresh Copy", "Cancel"}));
}

// The browsers open with the keyboard in their search field: typing searches at once.
TEST_F(StartAccessibilityTest, TheBrowsersOpenWithTheKeyboardInTheirSearchField) {
    storeRecents({"shop", "blog", "docs", "site", "demo-app", "extra"});
    signIn({"demo-app", "my-app", "mapper", "shop", "blog", "docs"});
    auto& view = show();
    auto& gitHub = view.openOptions().gitHubSection();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return gitHub.shownContent() == Content::list; }));

    const struct {
        const char* name;
        Gtk::Button& opener;
        std::function<BrowserSheet*()> sheet;
        std::function<void()> close;
        std::string only;  // typed, and the one entry it finds
    } browsers[] = {
        {"repositories", gitHub.viewAllButton(), [&] { return view.reposBrowser(); },
         [&] { view.setShowReposBrowser(false); }, "mapper"},
        {"recent projects", view.openOptions().recentProjectsSection().viewAllButton(),
         [&] { return view.recentsBrowser(); }, [&] { view.setShowAllRecents(false); }, "blog"},
    };
    for (const auto& b : browsers) {
        SCOPED_TRACE(b.name);
        click(b.opener);
        BrowserSheet* sheet = b.sheet();
        ASSERT_TRUE(sheet);
        test::XInput input(*sheet);
        input.focus();
        input.type(b.only);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return sheet->rows().size() == 1; }))
            << "typed: '" << sheet->searchText() << "'";
        EXPECT_EQ(sheet->searchText(), b.only);
        EXPECT_EQ(sheet->rows()[0]->title(), b.only);
        b.close();
    }
}

// A monorepo's picker: the menu of apps is named by what it shows, and its items are reached
// from the keyboard.
TEST_F(StartAccessibilityTest, TheAppPickerIsNamedAndReachedByTab) {
    const fs::path root = dir_ / "mono";
    test::writeFile(root / "turbo.json", "{}");
    for (const char* name : {"web", "admin"})
        test::writeFile(
            root / "apps" / name / "package.json",
            std::string(R"({"name": ")") + name +
                R"(", "scripts": {"dev": "vite"}, "dependencies": {"vite": "1.0.0", "react": "18.3.1"}})");
    auto& view = show();
    state_.loadProject(root.string());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return view.shownContent() == StartContent::appPicker; }));
    auto& picker = view.appPicker();
    ASSERT_TRUE(test::waitUntilLaidOut(picker.menuButton()));
    EXPECT_THAT(test::auditWindow("Start", picker),
                IsSupersetOf(std::vector<std::string>{picker.menuLabel(), "Start", "Cancel"}));

    // The menu opens from the keyboard, its apps named by their texts.
    test::XInput input(picker);
    input.focus();
    picker.menuButton().grab_focus();
    input.key("space");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return picker.menuItems()[0]->get_mapped(); }));
    EXPECT_THAT(test::controlNames(test::accessibilityTree("Start"), "Start"),
                IsSupersetOf(std::vector<std::string>{picker.menuItems()[0]->get_label(),
                                                      picker.menuItems()[1]->get_label()}));
    click(picker.cancelButton());
}

// The progress steps say in words what their drawn marks show (done, in progress, waiting),
// and nothing of theirs is announced by its class name.
TEST_F(StartAccessibilityTest, TheProgressStepsSayTheirStateInWords) {
    ProgressStepsView installing;
    installing.show(
        {StepRow{"Found Vite", true, false}, StepRow{"Installing packages", false, true}});
    ProgressStepsView starting;
    starting.show(
        {StepRow{"Detecting project", false, false}, StepRow{"Starting server", false, false}});
    Gtk::Box both(Gtk::Orientation::VERTICAL, 10);
    both.append(installing);
    both.append(starting);
    Gtk::Window window;
    window.set_title("Steps");
    window.set_default_size(300, 200);
    window.set_child(both);
    window.present();
    ASSERT_TRUE(test::waitUntilLaidOut(both));

    const auto tree = test::accessibilityTree("Steps");
    EXPECT_THAT(test::announcementFaults(tree, "Steps", false), testing::IsEmpty());
    std::vector<std::string> said;
    for (const auto& node : tree)
        if (node.window == "Steps" && node.depth >= 2 && !node.name.empty())
            said.push_back(node.name);
    EXPECT_EQ(said, (std::vector<std::string>{"Done", "Found Vite", "In progress",
                                              "Installing packages", "Waiting", "Detecting project",
                                              "Waiting", "Starting server"}));
    window.unset_child();
}
