// The edit history on a project of 2,000 tracked files (20 MB), each measurement beside its
// anchor in the same run (see paired_ratio.h):
//
// BM_CaptureVsRead/first: the first capture of a new manager ("Session Start"), from the
// request until its completion runs on the main loop, beside a plain read(2) of the same
// files (open, read to the end into one buffer, close; one thread).
// BM_CaptureVsRead/next: a capture after one file was edited (the chat's "Before: ..."),
// with a history already there, beside the same plain read.
// BM_TwentyCapturesMemory: the resident memory that twenty captures with one file edited
// between them add to a process, beside the resident memory that one copy of the files (a
// std::string each) adds. Each side runs in a child process of its own, started fresh for
// every pair, and measures its resident set before and after; both first warm up the
// runtime (main loop, worker and helper threads) on a tiny project, so that what is
// compared is the memory of the data.
// BM_UndoAndRedoOneFileChanged: undo and redo of one edited file (every tracked file is
// read, only the one that differs is written).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "agent/checkpoint_manager.h"
#include "paired_ratio.h"
#include "platform/child_process.h"
#include "platform/main_queue.h"

namespace fs = std::filesystem;
using vantry::CheckpointManager;

namespace {

constexpr int fileCount = 2000;
constexpr std::size_t fileSize = 10'000;
constexpr int timePairs = 21;
constexpr int memoryPairs = 5;
constexpr int capturesForMemory = 20;

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string sourceText(int index) {
    std::string text;
    text.reserve(fileSize);
    const std::string line = "export const value" + std::to_string(index) +
                             " = () => <div className=\"card\">Hello</div>;\n";
    while (text.size() + line.size() <= fileSize) text += line;
    text.append(fileSize - text.size(), '\n');
    return text;
}

// Keeps the capture's log lines out of the shared log file (children inherit it).
void useOwnLog(const fs::path& folder) {
    ::setenv("VANTRY_DEBUG_LOG", (folder / "debug.log").c_str(), 1);
}

class ProjectTree {
  public:
    explicit ProjectTree(int files) {
        std::string pattern = (fs::temp_directory_path() / "vantry-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        const char* folders[] = {"src", "src/components", "components", "lib", "styles"};
        for (int i = 0; i < files; ++i) {
            const fs::path file = root_ / folders[i % 5] / ("m" + std::to_string(i / 100)) /
                                  ("file" + std::to_string(i) + (i % 5 == 4 ? ".css" : ".tsx"));
            writeText(file, sourceText(i));
            paths_.push_back(file.string());
        }
    }
    ~ProjectTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    const fs::path& root() const { return root_; }
    const std::vector<std::string>& paths() const { return paths_; }
    fs::path edited() const { return root_ / "src" / "m0" / "file0.tsx"; }

  private:
    fs::path root_;
    std::vector<std::string> paths_;
};

const ProjectTree& tree() {
    static ProjectTree instance(fileCount);
    return instance;
}

void runUntil(const bool& done) {
    while (!done) g_main_context_iteration(nullptr, TRUE);
}

std::shared_ptr<CheckpointManager> scannedManager(const fs::path& root) {
    auto manager = CheckpointManager::create(root.string());
    bool done = false;
    manager->scanTrackedFiles([&] { done = true; });
    runUntil(done);
    return manager;
}

void capture(CheckpointManager& manager, const std::string& description) {
    bool done = false;
    manager.captureCheckpoint(description, [&] { done = true; });
    runUntil(done);
}

// The anchor: each file opened, read to its end into one reused buffer, closed.
std::size_t plainRead(const std::vector<std::string>& paths) {
    static char buffer[1 << 16];
    std::size_t total = 0;
    for (const auto& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        for (ssize_t count; (count = ::read(fd, buffer, sizeof buffer)) > 0;)
            total += static_cast<std::size_t>(count);
        ::close(fd);
    }
    return total;
}

void BM_CaptureVsRead(benchmark::State& state) {
    vantry::MainQueue::adoptCurrentThreadAsMain();
    useOwnLog(tree().root());
    const bool first = state.range(0) == 0;
    std::shared_ptr<CheckpointManager> history;
    if (!first) {
        history = scannedManager(tree().root());
        capture(*history, "Session Start");
    }
    int edit = 0;
    const auto runCapture = [&] {
        std::shared_ptr<CheckpointManager> manager = history;
        if (first) {
            manager = scannedManager(tree().root());
        } else {
            writeText(tree().edited(), sourceText(0) + "// edit " + std::to_string(++edit));
        }
        const double seconds = bench::secondsOf([&] { capture(*manager, "Before: request"); });
        return seconds;
    };
    const auto runRead = [&] { return bench::secondsOf([] { plainRead(tree().paths()); }); };
    for (auto _ : state) {
        const auto ratio = bench::alternate(timePairs, runCapture, runRead);
        ratio.report(state, first ? "first capture vs read(2)" : "next capture vs read(2)");
    }
    writeText(tree().edited(), sourceText(0));
}
BENCHMARK(BM_CaptureVsRead)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The resident set of this process, in bytes.
long residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

// A child's measurement: "captures" (twenty captures, one file edited before each but the
// first) or "copy" (each file read into a std::string, all kept). Prints the resident
// bytes added on standard error.
int memoryChild(const std::string& mode, const fs::path& root) {
    vantry::MainQueue::adoptCurrentThreadAsMain();
    {
        // The runtime's own first use (threads, main loop, code) is not the data's.
        ProjectTree warmUp(20);
        useOwnLog(warmUp.root());
        auto manager = scannedManager(warmUp.root());
        capture(*manager, "warm-up");
        std::vector<std::string> copy(warmUp.paths().size(), sourceText(0));
    }
    useOwnLog(root);
    const fs::path edited = root / "src" / "m0" / "file0.tsx";
    const long before = residentBytes();
    std::shared_ptr<CheckpointManager> manager;
    std::vector<std::string> copy;
    if (mode == "captures") {
        manager = scannedManager(root);
        for (int step = 0; step < capturesForMemory; ++step) {
            if (step > 0) writeText(edited, sourceText(0) + "// edit " + std::to_string(step));
            capture(*manager, "Before: request " + std::to_string(step));
        }
    } else {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file() || entry.path().filename() == "debug.log") continue;
            std::string bytes(static_cast<std::size_t>(entry.file_size()), '\0');
            std::ifstream(entry.path(), std::ios::binary).read(bytes.data(), std::ssize(bytes));
            copy.push_back(std::move(bytes));
        }
    }
    const long after = residentBytes();
    std::cerr << "resident_added " << (after - before) << "\n";
    return 0;
}

double childResidentAdded(const std::string& mode) {
    vantry::ProcessSpec spec;
    spec.executable = "/proc/self/exe";
    spec.arguments = {"--memory-child", mode, tree().root().string()};
    const auto result = vantry::runProcess(spec);
    const auto at = result.standardError.find("resident_added ");
    if (result.launchError || !result.exit.success() || at == std::string::npos)
        throw std::runtime_error("the " + mode + " child failed: " + result.standardError);
    return std::stod(result.standardError.substr(at + 15));
}

void BM_TwentyCapturesMemory(benchmark::State& state) {
    for (auto _ : state) {
        const auto ratio = bench::alternate(
            memoryPairs,
            [] {
                const double captures = childResidentAdded("captures");
                writeText(tree().edited(), sourceText(0));
                return captures;
            },
            [] { return childResidentAdded("copy"); });
        ratio.report(state, "resident memory of 20 captures vs one copy", "MB", 1e-6);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_TwentyCapturesMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_UndoAndRedoOneFileChanged(benchmark::State& state) {
    vantry::MainQueue::adoptCurrentThreadAsMain();
    useOwnLog(tree().root());
    auto manager = scannedManager(tree().root());
    capture(*manager, "Session Start");
    writeText(tree().edited(), sourceText(0) + "// edited");
    capture(*manager, "Before: request");
    const auto step = [&](bool undo) {
        bool done = false;
        const auto finished = [&](const vantry::RestoreReport&) { done = true; };
        if (undo)
            manager->undoCheckpoint(finished);
        else
            manager->redoCheckpoint(finished);
        runUntil(done);
    };
    for (auto _ : state) {
        step(true);
        step(false);
    }
    manager.reset();
    writeText(tree().edited(), sourceText(0));
    state.counters["files"] = static_cast<double>(fileCount);
}
BENCHMARK(BM_UndoAndRedoOneFileChanged)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--memory-child") {
        try {
            return memoryChild(argv[2], argv[3]);
        } catch (const std::exception& error) {
            std::cerr << error.what() << "\n";
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
