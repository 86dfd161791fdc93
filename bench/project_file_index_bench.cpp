// The "@" mention file index on a project of 100,000 source files (plus a node_modules of
// 10,000 files that must never be walked); one name in fifty is non-ASCII ("Café…"). Each
// measurement runs beside its anchor in the same run, alternating (see paired_ratio.h):
//
// BM_ScanVsFind: the folder walk alone, beside `find` printing the same list: the regular
// files of the tree, with the folders the index leaves out that the tree holds (here
// node_modules) pruned, run as a shell runs it. A find that also tested every excluded name
// the tree does not hold would spend its time in pattern tests and flatter the index.
// BM_BuildVsFind: a whole index build, from create() until the main loop has the files, as a
// chat panel starts it, beside the same `find`.
// BM_SearchVsFzf: one search per query (prefixes of a name as it is typed, abbreviations, a
// folder path, an extension, one that matches nothing, and non-ASCII ones), synchronous as a
// keystroke runs it, beside `fzf --filter QUERY` over the same path list on its standard
// input, child process start included. fzf returns and sorts every match while the index keeps
// the best 20. Skipped with a message when fzf is missing.
// BM_KeystrokeDuringScan: keystrokes (searches) issued right after create() while the
// background scan runs; each returns at once with what is published so far (nothing). The
// reported time is the slowest such keystroke; create() itself is counted apart.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "direct_command.h"
#include "paired_ratio.h"
#include "platform/child_process.h"
#include "platform/main_queue.h"
#include "project/project_file_index.h"

namespace fs = std::filesystem;
using vantry::ProjectFileIndex;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int sourceFileCount = 100'000;
constexpr int dependencyFileCount = 10'000;
constexpr int filesPerFolder = 100;
// Making the tree is set-up, not measured; past this it is given up rather than let run on
// a slow disk for ever.
constexpr auto creationBudget = std::chrono::seconds(180);

const std::vector<std::string> features = {"auth",   "billing",  "dashboard", "settings", "profile",
                                           "search", "checkout", "catalog",   "orders",   "reports",
                                           "admin",  "inbox",    "calendar",  "editor"};
const std::vector<std::string> kinds = {"components", "hooks", "utils", "pages", "styles"};
const std::vector<std::string> stems = {"Button",     "Header",    "Modal", "Sidebar", "useFetch",
                                        "formatDate", "Table",     "Card",  "Avatar",  "Dropdown",
                                        "Tooltip",    "index",     "api",   "store",   "Layout",
                                        "Footer",     "SearchBar", "Toast", "Tabs",    "debounce"};
const std::vector<std::string> extensions = {"tsx", "ts", "css", "json", "md"};

// Typical text after an "@": prefixes of a name as it is typed, abbreviations, a folder
// path, an extension, and one that matches nothing.
const std::vector<std::string> queries = {"b",
                                          "bu",
                                          "but",
                                          "butt",
                                          "button",
                                          "hdr",
                                          "usefetch",
                                          "src/auth",
                                          "modal1",
                                          "zq",
                                          "a",
                                          "ts",
                                          "tsx",
                                          "card",
                                          "tab",
                                          "hooks/",
                                          "index.ts",
                                          "dashcomp",
                                          "fmtdate",
                                          "sidebar",
                                          "caf\xC3\xA9",
                                          "\xC3\xA9",
                                          "caf\xC3\xA9"
                                          "but",
                                          "z\xC3\xBC"};
constexpr int pairs = 15;

class ProjectTree {
  public:
    ProjectTree() {
        std::string pattern = (fs::temp_directory_path() / "vantry-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        const auto started = Clock::now();
        try {
            for (int i = 0; i < sourceFileCount; ++i) {
                const int folder = i / filesPerFolder;  // 1,000 folders, unique per number
                const fs::path dir = root_ / "src" / features[folder % features.size()] /
                                     kinds[(folder / features.size()) % kinds.size()] /
                                     ("m" + std::to_string(folder / 70));
                std::string stem = stems[(i / 3) % stems.size()] + std::to_string(i / 60);
                if (i % 50 == 0) stem = "Caf\xC3\xA9" + stem;
                touch(dir,
                      stem + "-" + std::to_string(i) + "." + extensions[i % extensions.size()]);
                if (i % 1000 == 0) checkBudget(started);
            }
            for (int i = 0; i < dependencyFileCount; ++i)
                touch(root_ / "node_modules" / ("pkg" + std::to_string(i % 200)) / "lib",
                      "file" + std::to_string(i) + ".js");
        } catch (...) {
            removeTree();
            throw;
        }
        const auto seconds = std::chrono::duration<double>(Clock::now() - started).count();
        std::cerr << "Made " << sourceFileCount << " source files and " << dependencyFileCount
                  << " in node_modules under " << root_.string() << " in " << seconds << " s\n";
    }
    ~ProjectTree() { removeTree(); }
    const fs::path& root() const { return root_; }

  private:
    // An empty file; its folder is made the first time it is needed.
    void touch(const fs::path& dir, const std::string& name) {
        if (dir != lastDir_) {
            fs::create_directories(dir);
            lastDir_ = dir;
        }
        const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot create " + (dir / name).string());
        ::close(fd);
    }

    void checkBudget(Clock::time_point started) const {
        if (Clock::now() - started > creationBudget)
            throw std::runtime_error("making the benchmark tree took longer than " +
                                     std::to_string(creationBudget.count()) + " s");
    }

    void removeTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path root_;
    fs::path lastDir_;
};

const ProjectTree& tree() {
    static const ProjectTree made;
    return made;
}

// Runs the main loop until the index has published its scan.
void waitForPublish(ProjectFileIndex& index) {
    bool published = false;
    auto connection = index.signalChanged().connect([&] { published = true; });
    while (!published) g_main_context_iteration(g_main_context_default(), TRUE);
    connection.disconnect();
}

// An index whose background scan has been published on this thread's main loop.
std::shared_ptr<ProjectFileIndex> scannedIndex() {
    vantry::MainQueue::adoptCurrentThreadAsMain();
    auto index = ProjectFileIndex::create(tree().root().string());
    waitForPublish(*index);
    return index;
}

const std::shared_ptr<ProjectFileIndex>& sharedIndex() {
    static const auto index = scannedIndex();
    return index;
}

// The indexed relative paths, one a line, as fzf reads them.
const std::string& pathList() {
    static const std::string list = [] {
        std::string text;
        for (const auto& file : sharedIndex()->files()) text += file.relativePath + "\n";
        return text;
    }();
    return list;
}

// The names of the entries below the root that the index leaves out with all below them:
// hidden ones and the excluded folder names. Set-up, not measured.
std::set<std::string> leftOutNamesInTree() {
    std::set<std::string> names;
    const auto& excluded = ProjectFileIndex::excludedDirs();
    for (auto entry = fs::recursive_directory_iterator(tree().root());
         entry != fs::recursive_directory_iterator(); ++entry) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with(".") || excluded.contains(name)) {
            names.insert(name);
            entry.disable_recursion_pending();
        }
    }
    return names;
}

// `find ROOT ( -name A -o -name B ) -prune -o -type f -print` for the left-out names the
// tree holds: the same files the index lists.
std::vector<std::string> findCommand() {
    std::vector<std::string> command = {"find", tree().root().string(), "-mindepth", "1"};
    const auto names = leftOutNamesInTree();
    if (!names.empty()) {
        command.emplace_back("(");
        for (const auto& name : names) {
            if (command.back() != "(") command.emplace_back("-o");
            command.insert(command.end(), {"-name", name});
        }
        command.insert(command.end(), {")", "-prune", "-o"});
    }
    command.insert(command.end(), {"-type", "f", "-print"});
    return command;
}

const std::vector<std::string>& findArguments() {
    static const std::vector<std::string> command = [] {
        auto made = findCommand();
        // The anchor must print the list the index makes, no more and no less.
        const auto found = bench::runDirect(made);
        std::vector<std::string> listed;
        const std::size_t prefix = tree().root().string().size() + 1;
        std::size_t start = 0;
        for (std::size_t end; (end = found.output.find('\n', start)) != std::string::npos;
             start = end + 1) {
            listed.push_back(found.output.substr(start + prefix, end - start - prefix));
        }
        std::sort(listed.begin(), listed.end());
        std::vector<std::string> indexed;
        for (const auto& file : sharedIndex()->files()) indexed.push_back(file.relativePath);
        if (!found.succeeded || listed != indexed) {
            throw std::runtime_error("find lists " + std::to_string(listed.size()) +
                                     " files, the index " + std::to_string(indexed.size()));
        }
        return made;
    }();
    return command;
}

double runFind(benchmark::State& state) {
    const auto& command = findArguments();
    return bench::secondsOf([&] {
        if (!bench::runDirect(command).succeeded) state.SkipWithError("find failed");
    });
}

void BM_ScanVsFind(benchmark::State& state) {
    const auto root = tree().root().string();
    std::size_t files = 0;
    for (auto _ : state) {
        const auto ratio = bench::alternate(
            pairs,
            [&] {
                return bench::secondsOf([&] { files = ProjectFileIndex::scanFiles(root).size(); });
            },
            [&] { return runFind(state); });
        ratio.report(state, "scan vs find");
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_ScanVsFind)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BuildVsFind(benchmark::State& state) {
    const auto root = tree().root().string();
    vantry::MainQueue::adoptCurrentThreadAsMain();
    std::size_t files = 0;
    for (auto _ : state) {
        const auto ratio = bench::alternate(
            pairs,
            [&] {
                std::shared_ptr<ProjectFileIndex> index;
                const double seconds = bench::secondsOf([&] {
                    index = ProjectFileIndex::create(root);
                    waitForPublish(*index);
                });
                files = index->files().size();
                return seconds;
            },
            [&] { return runFind(state); });
        ratio.report(state, "full build vs find");
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_BuildVsFind)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// fzf over the path list for one query, child start included; seconds.
double runFzf(benchmark::State& state, const std::string& fzf, const std::string& query) {
    vantry::ProcessSpec spec;
    spec.executable = fzf;
    spec.arguments = {"--filter", query};
    spec.withStdin = true;
    const auto& list = pathList();
    return bench::secondsOf([&] {
        std::string error;
        auto process =
            vantry::ChildProcess::start(spec, {[](const std::string&) {}, {}, {}}, &error);
        if (!process) {
            state.SkipWithError(error.c_str());
            return;
        }
        process->writeToStdin(list);
        process->closeStdin();
        const auto exit = process->wait();
        // fzf ends with 1 when nothing matches.
        if (!exit.exited || exit.status > 1)
            state.SkipWithError(("fzf ended with " + exit.describe()).c_str());
    });
}

void BM_SearchVsFzf(benchmark::State& state, std::string fzf) {
    const auto& index = sharedIndex();
    const auto& query = queries[static_cast<std::size_t>(state.range(0))];
    std::size_t found = 0;
    for (auto _ : state) {
        const auto ratio = bench::alternate(
            pairs,
            [&] {
                return bench::secondsOf([&] {
                    auto result = index->search(query);
                    found = result.size();
                    benchmark::DoNotOptimize(result);
                });
            },
            [&] { return runFzf(state, fzf, query); });
        ratio.report(state, "search \"" + query + "\" vs fzf --filter", "us", 1e6);
    }
    state.counters["results"] = static_cast<double>(found);
}

void BM_KeystrokeDuringScan(benchmark::State& state) {
    const auto root = tree().root().string();
    vantry::MainQueue::adoptCurrentThreadAsMain();
    using Micros = std::chrono::duration<double, std::micro>;
    std::vector<double> keys;  // each keystroke's search, in microseconds
    double createUs = 0, resultsDuringScan = 0, scanMs = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        auto index = ProjectFileIndex::create(root);
        createUs = std::max(createUs, Micros(Clock::now() - started).count());
        bool published = false;
        auto connection = index->signalChanged().connect([&] { published = true; });
        double slowest = 0;
        while (!published) {
            const auto before = Clock::now();
            const auto result = index->search("but");
            const double took = Micros(Clock::now() - before).count();
            keys.push_back(took);
            slowest = std::max(slowest, took);
            resultsDuringScan += static_cast<double>(result.size());
            // The main loop stays free between keys; the scan's result lands here.
            while (g_main_context_iteration(g_main_context_default(), FALSE)) {
            }
            if (!published) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        connection.disconnect();
        scanMs += std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        state.SetIterationTime(slowest / 1e6);
    }
    std::sort(keys.begin(), keys.end());
    const auto runs = static_cast<double>(state.iterations());
    state.SetLabel("\"but\" typed while the scan runs; time = slowest keystroke of a scan");
    state.counters["keys_per_scan"] = static_cast<double>(keys.size()) / runs;
    state.counters["results_during_scan"] = resultsDuringScan;
    state.counters["scan_ms"] = scanMs / runs;
    state.counters["create_us"] = createUs;
    state.counters["median_key_us"] = keys.empty() ? 0 : keys[keys.size() / 2];
    state.counters["slowest_key_us"] = keys.empty() ? 0 : keys.back();
}
BENCHMARK(BM_KeystrokeDuringScan)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        tree();
        findArguments();
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }

    // Each query's search and, when fzf is there, fzf on the same paths next to it.
    gchar* found = g_find_program_in_path("fzf");
    const std::string fzf = found ? found : "";
    g_free(found);
    if (fzf.empty()) std::cerr << "fzf is not installed: the fzf --filter comparison is skipped\n";
    if (!fzf.empty()) {
        for (int i = 0; i < static_cast<int>(queries.size()); ++i)
            benchmark::RegisterBenchmark("BM_SearchVsFzf", BM_SearchVsFzf, fzf)
                ->Arg(i)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
