// The start screen's choice of content, its progress steps and the app picker's choice,
// through the states AppState's project pipeline passes.
#include "start_logic/start_content.h"

#include <gtest/gtest.h>

#include "start_logic/app_picker_rules.h"

using namespace vantry;
using Screen = AppState::Screen;
using Framework = ProjectInfo::Framework;

namespace {

// The server combinations used by the tables, in place of three separate flags. The order matters
// only for the trace texts, which print the number: 0 for none up to 3 for ready.
enum class Server { none, notRunning, runningNotReady, ready };

// Builds the state from a few choices and keeps the server flags consistent: ready also sets
// running, and both imply that a server exists. For example, runningNotReady gives has = true,
// running = true, ready = false.
StartScreenState stateOf(Screen screen, bool projectInfo, bool apps, Server server) {
    StartScreenState state;
    state.screen = screen;
    // Project information is represented by the framework alone, and it is always Vite, which is
    // why the step rows below expect "Found Vite". Without it the framework stays unset, meaning
    // that detection has not finished.
    if (projectInfo) state.framework = Framework::vite;
    state.hasDiscoveredApps = apps;
    state.hasDevServer = server != Server::none;
    state.devServerRunning = server == Server::runningNotReady || server == Server::ready;
    state.devServerReady = server == Server::ready;
    return state;
}

// Each call makes a new id, so two apps built from the same name are still different apps. Tests
// that compare apps therefore reuse one object instead of building it twice.
DiscoveredApp app(const std::string& name, Framework framework = Framework::nextjs) {
    DiscoveredApp found;
    found.id = DiscoveredApp::newId();
    found.path = "/repo/apps/" + name;
    found.name = name;
    found.framework = framework;
    return found;
}

}  // namespace

TEST(StartContent, FirstMatchingRowDecidesWhatTheStartScreenShows) {
    struct Case {
        Screen screen;
        bool projectInfo;
        bool apps;
        Server server;
        StartContent content;
    };
    // The cases fix an order of precedence. With apps, a ready server and the loading screen, the
    // picker wins; without apps, the installing screen wins even over a ready server. After that a
    // ready server gives empty. On the open and picker screens, the project information decides
    // between the starting steps and the open options.
    const Case cases[] = {
        // Discovered apps win on every screen of the start screen.
        {Screen::open, false, true, Server::none, StartContent::appPicker},
        {Screen::loading, true, true, Server::ready, StartContent::appPicker},
        {Screen::installing, true, true, Server::none, StartContent::appPicker},
        {Screen::appPicker, false, true, Server::none, StartContent::appPicker},
        // Installing, whatever else holds.
        {Screen::installing, false, false, Server::none, StartContent::installingSteps},
        {Screen::installing, true, false, Server::ready, StartContent::installingSteps},
        // Detection, then the server start.
        {Screen::loading, false, false, Server::none, StartContent::startingSteps},
        {Screen::loading, true, false, Server::none, StartContent::startingSteps},
        {Screen::loading, true, false, Server::notRunning, StartContent::startingSteps},
        {Screen::loading, true, false, Server::runningNotReady, StartContent::startingSteps},
        // Ready, before the switch to the canvas: nothing.
        {Screen::loading, true, false, Server::ready, StartContent::empty},
        // The open options once nothing is being opened (also after the picker's Cancel).
        {Screen::open, false, false, Server::none, StartContent::openOptions},
        {Screen::appPicker, false, false, Server::none, StartContent::openOptions},
        // A failed install leaves the project information: the steps, not the options.
        {Screen::open, true, false, Server::none, StartContent::startingSteps},
        {Screen::appPicker, true, false, Server::runningNotReady, StartContent::startingSteps},
        {Screen::open, true, false, Server::ready, StartContent::empty},
    };
    for (const auto& c : cases) {
        // The state is built before the trace text so that a failure names the screen, the inputs
        // that were set and the server's number.
        const auto state = stateOf(c.screen, c.projectInfo, c.apps, c.server);
        SCOPED_TRACE(std::string(screenName(c.screen)) + (c.projectInfo ? " info" : "") +
                     (c.apps ? " apps" : "") + " server " + std::to_string(int(c.server)));
        EXPECT_EQ(StartContentRules::chooseContent(state), c.content);
    }
}

TEST(StartContent, StepRowsFollowTheProjectTheInstallerAndTheServer) {
    using Rows = std::array<StepRow, 2>;
    // Starting: detection never spins; the server row spins only while it runs unready.
    struct Case {
        bool projectInfo;
        Server server;
        Rows rows;
    };
    // In a StepRow the first flag means done and the second in progress; neither means waiting.
    // The first row depends only on the project information, the second only on the server:
    // runningNotReady gives {false, true} and ready gives {true, false}. A server that exists but
    // is not running looks the same as none.
    const Case starting[] = {
        {false,
         Server::none,
         {{{"Detecting project", false, false}, {"Starting server", false, false}}}},
        {true, Server::none, {{{"Found Vite", true, false}, {"Starting server", false, false}}}},
        {true,
         Server::notRunning,
         {{{"Found Vite", true, false}, {"Starting server", false, false}}}},
        {true,
         Server::runningNotReady,
         {{{"Found Vite", true, false}, {"Starting server", false, true}}}},
        {true, Server::ready, {{{"Found Vite", true, false}, {"Starting server", true, false}}}},
    };
    // Comparing both rows as one array also checks their order: detection first, then the server.
    for (const auto& c : starting) {
        SCOPED_TRACE(std::to_string(int(c.server)));
        EXPECT_EQ(StartContentRules::startingSteps(
                      stateOf(Screen::loading, c.projectInfo, false, c.server)),
                  c.rows);
    }

    // Installing: the installer's step as published, also an empty one.
    auto installing = stateOf(Screen::installing, true, false, Server::none);
    // Index 1 is the installer's row. No step has been published yet, so a fixed text stands in,
    // and the row is already in progress.
    EXPECT_EQ(StartContentRules::installingSteps(installing)[1],
              (StepRow{"Installing packages", false, true}));
    // Once a step is set its text is used as it is. The empty string is the edge case: it gives a
    // row with an empty text and does not bring back "Installing packages", so what counts is
    // whether a step is set, not whether it has text.
    for (const char* step : {"Checking dependencies...", "Installing packages with pnpm...", ""}) {
        installing.dependencyStep = step;
        EXPECT_EQ(StartContentRules::installingSteps(installing)[1], (StepRow{step, false, true}));
    }

    // An unknown framework still gets a finished sentence, "Found React", so the row is never left
    // without a name.
    const std::pair<Framework, const char*> names[] = {{Framework::nextjs, "Found Next.js"},
                                                       {Framework::vite, "Found Vite"},
                                                       {Framework::cra, "Found Create React App"},
                                                       {Framework::remix, "Found Remix"},
                                                       {Framework::unknown, "Found React"}};
    for (const auto& [framework, text] : names) {
        installing.framework = framework;
        EXPECT_EQ(StartContentRules::detectStepText(installing), text);
    }

    // Done is checked before in progress: a row with both flags set gets the done mark, not the
    // spinner.
    EXPECT_EQ(StartContentRules::iconOf({"x", true, true}), StepIcon::done);
    EXPECT_EQ(StartContentRules::iconOf({"x", false, true}), StepIcon::spinner);
    EXPECT_EQ(StartContentRules::iconOf({"x", false, false}), StepIcon::pending);
}

TEST(AppPicker, AChoiceHeldStaysAndOtherwiseTheFirstAppIsPreselected) {
    const auto web = app("web"), admin = app("admin", Framework::vite);
    using AppPickerRules::preselectFirstApp;
    // With no choice held, the first app of the list is taken, so the order of the list decides
    // the preselection. A held choice is returned even when it is not first, as with admin here.
    EXPECT_EQ(preselectFirstApp(std::nullopt, {web, admin}), web);
    EXPECT_EQ(preselectFirstApp(admin, {web, admin}), admin);
    // The held choice is not looked up in the list: admin stays chosen although the list is empty.
    // Only when nothing is held and there are no apps does the result stay empty.
    EXPECT_EQ(preselectFirstApp(admin, {}), admin);
    EXPECT_EQ(preselectFirstApp(std::nullopt, {}), std::nullopt);

    // The menu's items add the framework in brackets, while the label of the closed menu shows the
    // chosen app's name alone, or a prompt when nothing is chosen.
    EXPECT_EQ(AppPickerRules::menuItemText(web), "web (Next.js)");
    EXPECT_EQ(AppPickerRules::menuLabelText(std::nullopt), "Choose app...");
    EXPECT_EQ(AppPickerRules::menuLabelText(admin), "admin");
    // The line is made from the backend's type, the only field set here, so changing the type on
    // the same object is enough to get the other text.
    DiscoveredBackend rails;
    rails.type = DiscoveredBackend::BackendType::rails;
    EXPECT_EQ(AppPickerRules::backendLineText(rails), "Rails backend");
    rails.type = DiscoveredBackend::BackendType::node;
    EXPECT_EQ(AppPickerRules::backendLineText(rails), "Node.js backend");
}
