// The file-system watcher under an agent-sized burst, and the cost of watching a project.
//
// BM_BurstOfWrites: 10,000 files written across 500 folders as fast as one thread can; the
// run ends when every path has been reported (its time runs from the first write to the last
// report, the half-second quiet period included). Counters: paths reported, batches handed to
// the callback, whether the kernel queue overflowed (the project root reported instead of
// the paths it lost), and the CPU time the watcher used (the process's CPU time minus the
// writing thread's own).
//
// BM_WatchSetUp / BM_FindNonIgnoredPart: setting up the watches on a 50,000-file project
// whose node_modules holds most of the files, beside a plain `find` of the part that is
// watched (everything but node_modules).

#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>

#include "platform/child_process.h"
#include "platform/main_queue.h"
#include "tracking/fs_events_watcher.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

fs::path makeTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "vantry-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return fs::canonical(pattern);
}

struct TempFolder {
    TempFolder() : path(makeTempFolder()) {}
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

bool runMainLoopUntil(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    vantry::MainQueue::adoptCurrentThreadAsMain();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    GMainContext* context = g_main_context_default();
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        GSource* tick = g_timeout_source_new(5);
        g_source_set_callback(
            tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(tick, context);
        g_main_context_iteration(context, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    return true;
}

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double threadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

constexpr int burstFolders = 500;
constexpr int burstFiles = 10000;

void BM_BurstOfWrites(benchmark::State& state) {
    TempFolder project;
    for (int folder = 0; folder < burstFolders; ++folder) {
        fs::create_directories(project.path / "src" / ("module" + std::to_string(folder)));
    }
    std::vector<fs::path> files;
    for (int i = 0; i < burstFiles; ++i) {
        files.push_back(project.path / "src" / ("module" + std::to_string(i % burstFolders)) /
                        ("file" + std::to_string(i / burstFolders) + ".ts"));
    }

    std::unordered_set<std::string> reported;
    int batches = 0;
    bool overflowed = false;
    auto watcher = std::make_shared<vantry::FSEventsWatcher>();
    watcher->startWatching(project.path.string(), [&](const std::vector<std::string>& paths) {
        ++batches;
        for (const auto& path : paths) {
            if (path == project.path.string()) overflowed = true;
            reported.insert(path);
        }
    });
    if (!runMainLoopUntil([&] { return watcher->isStreamReady(); }, 10s)) {
        state.SkipWithError("the watcher did not get ready");
        return;
    }

    int round = 0;
    double watcherCpu = 0;
    double writingSeconds = 0;
    for (auto _ : state) {
        reported.clear();
        batches = 0;
        overflowed = false;
        ++round;
        const double cpuBefore = processCpuSeconds();
        std::atomic<double> writerCpu{0};
        std::atomic<double> writeSeconds{0};
        std::thread writer([&] {
            const double start = threadCpuSeconds();
            const auto wallStart = std::chrono::steady_clock::now();
            const std::string text = "export const round = " + std::to_string(round) + ";\n";
            for (const auto& file : files) writeText(file, text);
            writerCpu = threadCpuSeconds() - start;
            writeSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        });
        const auto started = std::chrono::steady_clock::now();
        const bool complete =
            runMainLoopUntil([&] { return overflowed || reported.size() >= files.size(); }, 60s);
        // From the first write to the last path reported, the quiet period included.
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        writer.join();
        // A batch still on its way is part of the same burst.
        runMainLoopUntil([&] { return watcher->pendingChangeCount() == 0; }, 5s);
        runMainLoopUntil([] { return false; }, 1s);
        watcherCpu = processCpuSeconds() - cpuBefore - writerCpu.load();
        writingSeconds = writeSeconds.load();
        if (!complete) state.SkipWithError("not every path was reported");
    }
    watcher->stopWatching();

    std::size_t missing = 0;
    for (const auto& file : files) missing += reported.count(file.string()) ? 0 : 1;
    state.counters["paths_reported"] = static_cast<double>(reported.size());
    state.counters["paths_missing"] = static_cast<double>(missing);
    state.counters["batches"] = batches;
    state.counters["overflowed"] = overflowed ? 1 : 0;
    state.counters["watcher_cpu_ms"] = watcherCpu * 1000;
    state.counters["writing_ms"] = writingSeconds * 1000;
}
BENCHMARK(BM_BurstOfWrites)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A project of 50,000 files: 5,000 in its own sources (250 folders), 45,000 in node_modules
// (3,000 package folders).
class LargeProject {
  public:
    LargeProject() {
        for (int folder = 0; folder < 250; ++folder) {
            const fs::path dir = root() / "src" / ("area" + std::to_string(folder / 25)) /
                                 ("feature" + std::to_string(folder));
            fs::create_directories(dir);
            for (int file = 0; file < 20; ++file) {
                writeText(dir / ("c" + std::to_string(file) + ".tsx"), "x\n");
            }
        }
        for (int package = 0; package < 1500; ++package) {
            const fs::path dir = root() / "node_modules" / ("pkg" + std::to_string(package));
            fs::create_directories(dir / "lib");
            for (int file = 0; file < 15; ++file) {
                writeText(dir / ("f" + std::to_string(file) + ".js"), "1\n");
                writeText(dir / "lib" / ("g" + std::to_string(file) + ".js"), "1\n");
            }
        }
    }
    const fs::path& root() const { return folder_.path; }

  private:
    TempFolder folder_;
};

const LargeProject& largeProject() {
    static const LargeProject instance;
    return instance;
}

void BM_WatchSetUp(benchmark::State& state) {
    const std::string root = largeProject().root().string();
    std::size_t watches = 0;
    for (auto _ : state) {
        auto watcher = std::make_shared<vantry::FSEventsWatcher>();
        watcher->startWatching(root, [](const std::vector<std::string>&) {});
        while (!watcher->isStreamReady()) std::this_thread::yield();
        watches = watcher->watchedFolders().size();
        state.PauseTiming();
        watcher.reset();
        state.ResumeTiming();
    }
    state.counters["watches"] = static_cast<double>(watches);
}
BENCHMARK(BM_WatchSetUp)->Unit(benchmark::kMillisecond);

void BM_FindNonIgnoredPart(benchmark::State& state) {
    const std::string root = largeProject().root().string();
    vantry::ProcessSpec spec;
    spec.executable = "/usr/bin/find";
    spec.arguments = {root, "-path", root + "/node_modules", "-prune", "-o", "-print"};
    std::size_t entries = 0;
    for (auto _ : state) {
        const auto result = vantry::runProcess(spec);
        entries = static_cast<std::size_t>(
            std::count(result.standardOutput.begin(), result.standardOutput.end(), '\n'));
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_FindNonIgnoredPart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
