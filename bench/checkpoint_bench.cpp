// The edit history's capture on a project of 2,000 tracked files (20 MB): one capture beside
// reading the same files once, and twenty captures with one file edited between them, with
// the bytes the history holds beside one copy of the sources. Unchanged files are shared
// between checkpoints, so twenty captures should hold little more than one copy. Undo and
// redo of one edited file read every tracked file but write only the one that differs.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "agent/checkpoint_manager.h"
#include "platform/file_manager.h"
#include "platform/main_queue.h"

namespace fs = std::filesystem;
using vantry::CheckpointManager;

namespace {

constexpr int fileCount = 2000;
constexpr std::size_t fileSize = 10'000;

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

class ProjectTree {
  public:
    ProjectTree() {
        std::string pattern = (fs::temp_directory_path() / "vantry-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        // Keep the capture's log lines out of the shared log file.
        ::setenv("VANTRY_DEBUG_LOG", (root_ / "debug.log").c_str(), 1);
        const char* folders[] = {"src", "src/components", "components", "lib", "styles"};
        for (int i = 0; i < fileCount; ++i) {
            const fs::path file = root_ / folders[i % 5] / ("m" + std::to_string(i / 100)) /
                                  ("file" + std::to_string(i) + (i % 5 == 4 ? ".css" : ".tsx"));
            writeText(file, sourceText(i));
            sourceBytes_ += fileSize;
        }
    }
    ~ProjectTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    const fs::path& root() const { return root_; }
    std::size_t sourceBytes() const { return sourceBytes_; }

  private:
    fs::path root_;
    std::size_t sourceBytes_ = 0;
};

const ProjectTree& tree() {
    static ProjectTree instance;
    return instance;
}

std::shared_ptr<CheckpointManager> scannedManager() {
    auto manager = CheckpointManager::create(tree().root().string());
    manager->scanTrackedFiles();
    return manager;
}

void capture(CheckpointManager& manager, const std::string& description) {
    bool done = false;
    manager.captureCheckpoint(description, [&] { done = true; });
    while (!done) g_main_context_iteration(nullptr, TRUE);
}

// Distinct text the history holds.
std::size_t bytesHeld(const CheckpointManager& manager) {
    std::unordered_set<const std::string*> seen;
    std::size_t bytes = 0;
    for (const auto& checkpoint : manager.checkpoints()) {
        for (const auto& snapshot : checkpoint.fileSnapshots) {
            if (seen.insert(snapshot.content.get()).second) bytes += snapshot.content->size();
        }
    }
    return bytes;
}

void BM_ReadSourcesOnce(benchmark::State& state) {
    const auto manager = scannedManager();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const auto& path : manager->trackedFiles()) {
            auto text = vantry::FileManager::defaultManager().contents(
                tree().root().string() + "/" + path, std::numeric_limits<std::size_t>::max());
            if (text) bytes += text->size();
            benchmark::DoNotOptimize(text);
        }
    }
    state.counters["files"] = static_cast<double>(manager->trackedFiles().size());
    state.counters["bytesRead"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReadSourcesOnce)->Unit(benchmark::kMillisecond);

void BM_CaptureOnce(benchmark::State& state) {
    vantry::MainQueue::adoptCurrentThreadAsMain();
    std::size_t held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto manager = scannedManager();
        state.ResumeTiming();
        capture(*manager, "Session Start");
        held = bytesHeld(*manager);
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    state.counters["bytesHeld"] = static_cast<double>(held);
    state.counters["sourceBytes"] = static_cast<double>(tree().sourceBytes());
}
BENCHMARK(BM_CaptureOnce)->Unit(benchmark::kMillisecond);

void BM_TwentyCapturesOneFileChanged(benchmark::State& state) {
    vantry::MainQueue::adoptCurrentThreadAsMain();
    const fs::path edited = tree().root() / "src" / "m0" / "file0.tsx";
    std::size_t held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto manager = scannedManager();
        state.ResumeTiming();
        for (int step = 0; step < 20; ++step) {
            if (step > 0) writeText(edited, sourceText(0) + "// edit " + std::to_string(step));
            capture(*manager, "Before: request " + std::to_string(step));
        }
        held = bytesHeld(*manager);
        state.PauseTiming();
        manager.reset();
        writeText(edited, sourceText(0));
        state.ResumeTiming();
    }
    state.counters["bytesHeld"] = static_cast<double>(held);
    state.counters["sourceBytes"] = static_cast<double>(tree().sourceBytes());
    state.counters["heldPerSourceCopy"] =
        static_cast<double>(held) / static_cast<double>(tree().sourceBytes());
}
BENCHMARK(BM_TwentyCapturesOneFileChanged)->Unit(benchmark::kMillisecond);

void BM_UndoAndRedoOneFileChanged(benchmark::State& state) {
    vantry::MainQueue::adoptCurrentThreadAsMain();
    const fs::path edited = tree().root() / "src" / "m0" / "file0.tsx";
    auto manager = scannedManager();
    capture(*manager, "Session Start");
    writeText(edited, sourceText(0) + "// edited");
    capture(*manager, "Before: request");
    const auto step = [&](bool undo) {
        bool done = false;
        const auto finished = [&](const vantry::RestoreReport&) { done = true; };
        if (undo)
            manager->undoCheckpoint(finished);
        else
            manager->redoCheckpoint(finished);
        while (!done) g_main_context_iteration(nullptr, TRUE);
    };
    for (auto _ : state) {
        step(true);
        step(false);
    }
    manager.reset();
    writeText(edited, sourceText(0));
    state.counters["files"] = static_cast<double>(fileCount);
}
BENCHMARK(BM_UndoAndRedoOneFileChanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
