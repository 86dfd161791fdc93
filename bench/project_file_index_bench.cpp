// The "@" mention file index on a project of 20,000 source files (plus a node_modules of
// 10,000 files that must never be walked).
//
// BM_ScanFiles: one scan of the tree, as the background build runs it.
// BM_Search: one search per typical query of 1 to 8 characters, as a keystroke runs it on
// the main thread; the search is linear in the number of files, so this is the budget of a
// keystroke.
// BM_SearchNonAscii: the same with names and a query that take the full Unicode path.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "chat/project_file_index.h"
#include "platform/main_queue.h"

namespace fs = std::filesystem;
using vantry::ProjectFileIndex;

namespace {

constexpr int sourceFileCount = 20'000;
constexpr int dependencyFileCount = 10'000;

const std::vector<std::string> features = {"auth",   "billing",  "dashboard", "settings", "profile",
                                           "search", "checkout", "catalog",   "orders",   "reports",
                                           "admin",  "inbox",    "calendar",  "editor"};
const std::vector<std::string> kinds = {"components", "hooks", "utils", "pages", "styles"};
const std::vector<std::string> stems = {"Button",     "Header",    "Modal", "Sidebar", "useFetch",
                                        "formatDate", "Table",     "Card",  "Avatar",  "Dropdown",
                                        "Tooltip",    "index",     "api",   "store",   "Layout",
                                        "Footer",     "SearchBar", "Toast", "Tabs",    "debounce"};
const std::vector<std::string> extensions = {"tsx", "ts", "css", "json", "md"};

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "x";
}

class ProjectTree {
  public:
    explicit ProjectTree(bool nonAscii) {
        std::string pattern = (fs::temp_directory_path() / "vantry-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        for (int i = 0; i < sourceFileCount; ++i) {
            const auto& feature = features[i % features.size()];
            const auto& kind = kinds[(i / 7) % kinds.size()];
            std::string stem = stems[(i / 3) % stems.size()] + std::to_string(i / 60);
            if (nonAscii && i % 4 == 0) stem = "Caf\xC3\xA9" + stem;  // "Café…"
            const auto& extension = extensions[i % extensions.size()];
            touch(root_ / "src" / feature / kind /
                  (stem + "-" + std::to_string(i) + "." + extension));
        }
        for (int i = 0; i < dependencyFileCount; ++i)
            touch(root_ / "node_modules" / ("pkg" + std::to_string(i % 200)) / "lib" /
                  ("file" + std::to_string(i) + ".js"));
    }
    ~ProjectTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

  private:
    fs::path root_;
};

const ProjectTree& tree(bool nonAscii) {
    if (nonAscii) {
        static const ProjectTree unicode(true);
        return unicode;
    }
    static const ProjectTree ascii(false);
    return ascii;
}

// An index whose background scan has been published on this thread's main loop.
std::shared_ptr<ProjectFileIndex> scannedIndex(bool nonAscii) {
    vantry::MainQueue::adoptCurrentThreadAsMain();
    auto index = ProjectFileIndex::create(tree(nonAscii).root().string());
    bool published = false;
    index->signalChanged().connect([&] { published = true; });
    while (!published) g_main_context_iteration(g_main_context_default(), TRUE);
    index->signalChanged().clear();
    return index;
}

const std::vector<std::string> queries = {"b",      "bu",  "but",      "butt",
                                          "button", "hdr", "usefetch", "src/auth",
                                          "modal1", "zq",  "index.ts", "dashcomp"};

void BM_ScanFiles(benchmark::State& state) {
    const auto root = tree(false).root().string();
    std::size_t files = 0;
    for (auto _ : state) files = ProjectFileIndex::scanFiles(root).size();
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_ScanFiles)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state) {
    static const auto index = scannedIndex(false);
    const auto& query = queries[static_cast<std::size_t>(state.range(0))];
    std::size_t found = 0;
    for (auto _ : state) {
        auto result = index->search(query);
        found = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel("\"" + query + "\" over " + std::to_string(index->files().size()) + " files");
    state.counters["results"] = static_cast<double>(found);
}
BENCHMARK(BM_Search)
    ->DenseRange(0, static_cast<int>(queries.size()) - 1)
    ->Unit(benchmark::kMicrosecond);

void BM_SearchNonAscii(benchmark::State& state) {
    static const auto index = scannedIndex(true);
    const std::string query = state.range(0) == 0 ? "caf\xC3\xA9" : "but";
    for (auto _ : state) {
        auto result = index->search(query);
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel("\"" + query + "\", a quarter of the names non-ASCII");
}
BENCHMARK(BM_SearchNonAscii)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
