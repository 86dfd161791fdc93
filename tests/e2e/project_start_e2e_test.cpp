// End to end: a real React + Vite project, its dependencies installed by the real npm from
// the registry, its real Vite server started, awaited and stopped by AppState.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/process_group_registry.h"
#include "project/dev_server.h"
#include "state/app_state.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;
using Screen = AppState::Screen;

namespace {

const std::filesystem::path fixtures = std::filesystem::path(VANTRY_TEST_FIXTURES) / "projects";

std::string httpGet(int port, const std::string& path) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: localhost\r\n\r\n";
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t got;
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0) response.append(buffer, got);
        }
    }
    ::close(fd);
    return response;
}

// Copies a fixture project and pins each app's dev server to a port of the test's choosing.
// Without strictPort, Vite moves to the next free port when that one is taken.
void copyProject(const std::string& fixture, const std::filesystem::path& target,
                 const std::map<std::string, int>& appPorts, bool strictPort = true) {
    std::filesystem::copy(fixtures / fixture, target, std::filesystem::copy_options::recursive);
    for (const auto& [app, port] : appPorts) {
        const auto manifest = target / app / "package.json";
        auto json = nlohmann::json::parse(test::readFile(manifest));
        json["scripts"]["dev"] = "vite --port " + std::to_string(port) +
                                 (strictPort ? " --strictPort" : "") + " --host 127.0.0.1";
        test::writeFile(manifest, json.dump(2));
    }
}

void expectNothingLeftRunning(int port) {
    EXPECT_TRUE(test::runMainLoopUntil(
        [] { return ProcessGroupRegistry::shared().liveGroups().empty(); }, 15s))
        << "no process Vantry started outlives the project";
    EXPECT_EQ(httpGet(port, "/"), "") << "the port is free again";
}

}  // namespace

TEST(ProjectStart, AViteProjectIsInstalledStartedShownAndStopped) {
    test::TempDir temp;
    const auto project = temp / "vite-react";
    const int port = test::freeLoopbackPort();
    copyProject("vite-react", project, {{".", port}});

    AppState state;
    state.loadProject(project.string());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::installing; }, 30s));
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 400s))
        << "load error: " << state.loadError().value_or("none");

    ASSERT_TRUE(state.devServer());
    EXPECT_TRUE(state.devServer()->isReady());
    EXPECT_TRUE(std::filesystem::exists(project / "node_modules" / "vite"));
    const std::string page = httpGet(port, "/");
    EXPECT_NE(page.find("<div id=\"root\">"), std::string::npos) << page;
    const std::string app = httpGet(port, "/src/App.jsx");
    EXPECT_NE(app.find("Fixture App"), std::string::npos);

    state.closeProject(false);
    EXPECT_EQ(state.currentScreen(), Screen::open);
    expectNothingLeftRunning(port);
}

TEST(ProjectStart, AMonorepoWaitsForTheChosenAppThenRunsIt) {
    test::TempDir temp;
    const auto root = temp / "monorepo";
    const int webPort = test::freeLoopbackPort();
    copyProject("monorepo", root,
                {{"apps/web", webPort}, {"apps/admin", test::freeLoopbackPort()}});

    AppState state;
    state.loadProject(root.string());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::appPicker; }, 30s));
    ASSERT_EQ(state.discoveredApps().size(), 2u);
    const auto chosen = std::find_if(state.discoveredApps().begin(), state.discoveredApps().end(),
                                     [](const DiscoveredApp& app) { return app.name == "web"; });
    ASSERT_NE(chosen, state.discoveredApps().end());
    state.selectApp(*chosen);

    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 400s))
        << "load error: " << state.loadError().value_or("none");
    EXPECT_TRUE(state.devServer()->isReady());
    EXPECT_EQ(state.devServer()->projectPath(), (root / "apps" / "web").string());
    EXPECT_NE(httpGet(webPort, "/src/App.jsx").find("Fixture App"), std::string::npos);

    state.closeProject(false);
    expectNothingLeftRunning(webPort);
}

// A program the user runs on the project's port: the real Vite server, started the way a
// project's server is started (npm run dev, no --strictPort, so Vite itself would move to
// the next free port and the preview would show the other program), is not launched. The
// conflict shows, the wait ends at once, and the other program is left alone; once the
// port is free, a restart brings Vite up on it.
TEST(ProjectStart, AViteProjectWhosePortIsTakenIsNotStartedAndTheOtherProgramStays) {
    test::TempDir temp;
    const auto project = temp / "vite-react";
    const int port = test::freeLoopbackPort();
    copyProject("vite-react", project, {{".", port}}, false);

    test::LoopbackListener other(port);
    ASSERT_TRUE(other.listening());

    AppState::Options options;
    options.readinessChecks = 1000000;  // only the conflict can end the wait in time
    AppState state(options);
    state.loadProject(project.string());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return state.currentScreen() == Screen::canvas; }, 400s))
        << "load error: " << state.loadError().value_or("none");

    const auto server = state.devServer();
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->portConflict());
    EXPECT_EQ(server->lastError(), "Port " + std::to_string(port) + " is already in use");
    EXPECT_FALSE(server->isReady());
    EXPECT_FALSE(server->isStartingOrRunning());
    EXPECT_TRUE(ProcessGroupRegistry::shared().liveGroups().empty()) << "no server was launched";

    other.close();
    server->restart();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return server->isReady(); }, 60s)) << server->output();
    EXPECT_NE(httpGet(port, "/src/App.jsx").find("Fixture App"), std::string::npos);
    state.closeProject(false);
    expectNothingLeftRunning(port);
}
