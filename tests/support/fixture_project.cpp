#include "fixture_project.h"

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

}  // namespace vantry::test
