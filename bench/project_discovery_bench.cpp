// Discovery on a large monorepo beside a full recursive listing of the same tree: discovery
// looks only at the folders it names, so its cost stays with the number of apps, not with
// the size of their node_modules.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "project/project_manager.h"

namespace fs = std::filesystem;

namespace {

constexpr int appCount = 50;
constexpr int packagesPerApp = 43;  // in each app's node_modules
// One package.json plus eight files in lib, so the apps' node_modules hold 50 × 43 × 9 = 19,350
// files.
constexpr int filesPerPackage = 9;

// Makes missing parent folders first, since an ofstream does not create them; the temporary stream
// is flushed and closed when the statement ends.
void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A turbo monorepo: apps/app-NN (Vite apps), apps/api (Express), and behind every one of
// them a node_modules of nested packages; about 20,000 files in all.
class MonorepoTree {
  public:
    MonorepoTree() {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable string, and
        // root_ is taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "vantry-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;

        writeText(root_ / "turbo.json", "{}");
        writeText(root_ / "package.json", R"({"name": "mono", "private": true})");
        for (int app = 0; app < appCount; ++app) {
            char name[16];
            std::snprintf(name, sizeof name, "app-%02d", app);
            const fs::path folder = root_ / "apps" / name;
            // The port is the digit 5 followed by 100 + app, which stays three digits long: app 7
            // gets 5107, and the range is 5100 to 5149, one port per app.
            writeText(
                folder / "package.json",
                std::string(R"({"name": ")") + name + R"(", "scripts": {"dev": "vite --port 5)" +
                    std::to_string(100 + app) +
                    R"("}, "dependencies": {"react": "^18.3.1"}, "devDependencies": {"vite": "^5.4.0"}})");
            writeText(folder / "src" / "main.jsx", "export {}\n");
            for (int package = 0; package < packagesPerApp; ++package) {
                const fs::path dir = folder / "node_modules" / ("dep-" + std::to_string(package));
                writeText(dir / "package.json",
                          R"({"name": "dep", "dependencies": {"react": "*"}})");
                // Starts at 1 because package.json already counts as one of filesPerPackage.
                for (int file = 1; file < filesPerPackage; ++file) {
                    writeText(dir / "lib" / ("f" + std::to_string(file) + ".js"),
                              "module.exports = 1;\n");
                }
            }
        }
        writeText(
            root_ / "apps" / "api" / "package.json",
            R"({"name": "api", "scripts": {"dev": "node --watch index.js"}, "dependencies": {"express": "^4"}})");
        for (int file = 0; file < 500; ++file) {
            writeText(root_ / "node_modules" / ".pnpm" / ("m" + std::to_string(file)) / "index.js",
                      "1\n");
        }
    }

    ~MonorepoTree() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the program.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    const fs::path& root() const { return root_; }

  private:
    fs::path root_;
};

// Built on the first call and shared by both benchmarks, so they measure the same files; the
// static's destructor removes the tree at normal exit.
const MonorepoTree& tree() {
    static const MonorepoTree instance;
    return instance;
}

void BM_DiscoverProject(benchmark::State& state) {
    // Calling tree() here, ahead of the loop, keeps making the files out of the timed iterations.
    const std::string root = tree().root().string();
    std::size_t apps = 0;
    for (auto _ : state) {
        const auto discovery = vantry::ProjectManager().discoverProject(root);
        // A result without multiple apps counts as 0, which then fails the check after the loop.
        apps = discovery.multipleApps() ? discovery.multipleApps()->apps.size() : 0;
        benchmark::DoNotOptimize(apps);
    }
    // A fast time means nothing if apps were missed, so a wrong count is reported as an error. The
    // expected 50 are the app-NN folders; apps/api is not in that number.
    if (apps != appCount) state.SkipWithError("discovery did not find every app");
    state.counters["apps"] = static_cast<double>(apps);
}
BENCHMARK(BM_DiscoverProject)->Unit(benchmark::kMillisecond);

void BM_RecursiveListing(benchmark::State& state) {
    std::size_t entries = 0;
    for (auto _ : state) {
        // Reset in each iteration, so the counter shows one walk and not the sum of them all.
        entries = 0;
        for (auto it = fs::recursive_directory_iterator(tree().root());
             it != fs::recursive_directory_iterator(); ++it) {
            // Counts folders as well as files, so the total is higher than the number of files
            // written.
            ++entries;
        }
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_RecursiveListing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
