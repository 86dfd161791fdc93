// The changed-files panel in a realized window while the excerpts of 400 files come in, one
// tracker answer each, as they do after the panel opens expanded: the main thread's CPU time
// from the first answer until the window has painted the last. Each answer should touch
// only its own row, so the whole burst costs a few milliseconds.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_main.h"
#include "chat/changed_files_panel.h"
#include "paired_ratio.h"
#include "realized_window.h"
#include "sample_stats.h"
#include "tracking/session_state.h"

namespace fs = std::filesystem;

namespace {

constexpr int fileCount = 400;
constexpr int runs = 11;

std::vector<vantry::ChangedFile> changedFiles() {
    std::vector<vantry::ChangedFile> files;
    for (int i = 0; i < fileCount; ++i) {
        const std::string path = "src/components/Widget" + std::to_string(i) + ".tsx";
        files.push_back(vantry::ChangedFile{.path = path, .added = 12 + i % 7, .removed = 3});
    }
    return files;
}

// A typical answer: a few removed lines and more added ones than the excerpt keeps.
vantry::AddedAndRemovedLines answerFor(int file) {
    vantry::AddedAndRemovedLines diff;
    for (int line = 0; line < 3; ++line) {
        diff.removed.push_back("  const old" + std::to_string(line) + " = useState(" +
                               std::to_string(file) + ");");
    }
    for (int line = 0; line < 12; ++line) {
        diff.added.push_back("  const value" + std::to_string(line) + " = useMemo(() => compute(" +
                             std::to_string(file) + ", " + std::to_string(line) + "), []);");
    }
    return diff;
}

struct Timing {
    double cpu = 0;
    double wall = 0;
};

// One panel, opened expanded with no excerpt yet, then every file's answer.
Timing answerAll() {
    Gtk::Window window;
    window.set_default_size(340, 720);
    Gtk::ScrolledWindow scroller;
    scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    auto* panel =
        Gtk::make_managed<vantry::ChangedFilesPanel>(changedFiles(), nullptr, true, false, nullptr);
    scroller.set_child(*panel);
    window.set_child(scroller);
    bench::presentAndPaint(window);

    std::vector<vantry::AddedAndRemovedLines> answers;
    for (int i = 0; i < fileCount; ++i) answers.push_back(answerFor(i));
    const double cpuStart = bench::threadCpuSeconds();
    const double wall = bench::secondsOf([&] {
        // The tracker's completions arrive through the main queue, in list order.
        for (int i = 0; i < fileCount; ++i) {
            vantry::MainQueue::post([panel, i, &answers] {
                panel->cacheFileDiff(panel->files()[static_cast<std::size_t>(i)].path,
                                     answers[static_cast<std::size_t>(i)]);
            });
        }
        bench::waitForPaint(window);
    });
    const Timing timing{.cpu = bench::threadCpuSeconds() - cpuStart, .wall = wall};
    if (panel->diffCache().size() != static_cast<std::size_t>(fileCount)) {
        std::fprintf(stderr, "not every answer was kept\n");
        std::exit(1);
    }
    window.hide();
    return timing;
}

void BM_ChangedFilesPanel400Answers(benchmark::State& state) {
    answerAll();  // warm: styles, fonts, glyph caches
    for (auto _ : state) {
        std::vector<double> cpu, wall;
        for (int run = 0; run < runs; ++run) {
            const Timing timing = answerAll();
            cpu.push_back(timing.cpu);
            wall.push_back(timing.wall);
        }
        const auto main = bench::statsOf(cpu);
        const double wallMedian = bench::statsOf(wall).median;
        state.SetIterationTime(main.median);
        bench::setCounters(state, "main_thread", main);
        state.counters["wall_ms"] = wallMedian * 1e3;
        std::printf(
            "changed-files panel, %d answers: main-thread time median %.1f ms (range "
            "%.1f-%.1f, %d runs), wall median %.1f ms; goal < 50 ms\n",
            fileCount, main.median * 1e3, main.low * 1e3, main.high * 1e3, runs, wallMedian * 1e3);
        std::fflush(stdout);
    }
}
BENCHMARK(BM_ChangedFilesPanel400Answers)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv, bench::startGtk); }
