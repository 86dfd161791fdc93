#include "fixture_project.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace vantry::test {

void copyFixtureWithPinnedPort(const std::string& fixture, const std::filesystem::path& destination,
                               int port) {
    const auto source = std::filesystem::path(VANTRY_TEST_FIXTURES) / "projects" / fixture;
    std::filesystem::copy(source, destination, std::filesystem::copy_options::recursive);
    const auto manifest = destination / "package.json";
    auto package = nlohmann::json::parse(readFile(manifest));
    package["scripts"]["dev"] =
        "vite --port " + std::to_string(port) + " --strictPort --host 127.0.0.1";
    writeFile(manifest, package.dump(2));
}

void writeStandInApp(const std::filesystem::path& folder, int port, const std::string& appSource) {
    const std::string server = std::string(VANTRY_TEST_FIXTURES) + "/servers/dev_server.js";
    nlohmann::json package = {{"name", "stand-in"},
                              {"scripts",
                               {{"dev", nodeExecutable + " " + server + " --listen --port " +
                                            std::to_string(port) + " --say ready"}}},
                              {"devDependencies", {{"vite", "5.4.11"}}}};
    writeFile(folder / "package.json", package.dump(2));
    std::filesystem::create_directories(folder / "node_modules" / "vite");
    writeFile(folder / "src" / "App.jsx", appSource);
}

AgentBridge::Options standInBridgeOptions(const std::filesystem::path& tools) {
    writeFile(tools / "npm", "#!/bin/sh\nmkdir -p node_modules\n");
    ::chmod((tools / "npm").c_str(), 0755);
    AgentBridge::Options options;
    options.nodeLocations = {nodeExecutable};
    options.npmPath = (tools / "npm").string();
    options.resourcesDirectory = std::filesystem::path(VANTRY_TEST_FIXTURES) / "agent" / "bridge";
    return options;
}

}  // namespace vantry::test
