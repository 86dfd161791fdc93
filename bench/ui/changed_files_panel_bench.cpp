// The changed-files panel in a realized window while the excerpts of 400 files come in, one
// tracker answer each, as they do after the panel opens expanded: the main thread's CPU time
// from the first answer until the window has painted the last (A). The panel stands as the
// chat panel holds it: 340 points wide, its list at most half of a 720-point window. An
// answer for a file out of view should cost next to nothing, so the burst should cost about
// one screenful of rows.
// The anchor (B) is the same screen built the plainest way GTK allows, in the same window:
// the header and the rows that fit, each line a label, built and painted once. A and B
// alternate; the report is the median of A with its range, and the median ratio A/B.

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
constexpr int pairs = 15;
constexpr int windowHeight = 720;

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

// The main thread's CPU time and the wall time of the work until the window has painted it.
template <typename Work>
Timing untilPainted(Gtk::Window& window, Work&& work) {
    const double cpuStart = bench::threadCpuSeconds();
    const double wall = bench::secondsOf([&] {
        work();
        bench::waitForPaint(window);
    });
    return {.cpu = bench::threadCpuSeconds() - cpuStart, .wall = wall};
}

// One panel, opened expanded with no excerpt yet, then every file's answer. rowsShown tells
// how many rows the screen held at the end.
Timing answerAll(std::size_t& rowsShown) {
    Gtk::Window window;
    window.set_default_size(340, windowHeight);
    Gtk::Box column(Gtk::Orientation::VERTICAL, 0);
    auto* panel =
        Gtk::make_managed<vantry::ChangedFilesPanel>(changedFiles(), nullptr, true, false, nullptr);
    panel->setMaxListHeight(windowHeight / 2);
    column.append(*panel);
    window.set_child(column);
    bench::presentAndPaint(window);

    std::vector<vantry::AddedAndRemovedLines> answers;
    for (int i = 0; i < fileCount; ++i) answers.push_back(answerFor(i));
    const Timing timing = untilPainted(window, [&] {
        // The tracker's completions arrive through the main queue, in list order.
        for (int i = 0; i < fileCount; ++i) {
            vantry::MainQueue::post([panel, i, &answers] {
                panel->cacheFileDiff(panel->files()[static_cast<std::size_t>(i)].path,
                                     answers[static_cast<std::size_t>(i)]);
            });
        }
    });
    if (panel->diffCache().size() != static_cast<std::size_t>(fileCount)) {
        std::fprintf(stderr, "not every answer was kept\n");
        std::exit(1);
    }
    rowsShown = panel->boundRows().size();
    window.hide();
    return timing;
}

Gtk::Label* plainLabel(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0.0f);
    return label;
}

// The anchor: the header and the first rows with their excerpts, one label a line, in a box.
Timing plainScreen(std::size_t rows) {
    Gtk::Window window;
    window.set_default_size(340, windowHeight);
    bench::presentAndPaint(window);
    return untilPainted(window, [&] {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        box->append(*plainLabel(std::to_string(fileCount) + " Files Changed"));
        const auto files = changedFiles();
        for (std::size_t i = 0; i < rows && i < files.size(); ++i) {
            box->append(*plainLabel(files[i].path));
            const auto answer = answerFor(static_cast<int>(i));
            for (std::size_t line = 0; line < answer.removed.size(); ++line)
                box->append(*plainLabel("- " + answer.removed[line]));
            for (std::size_t line = 0; line < 10; ++line)
                box->append(*plainLabel("+ " + answer.added[line]));
            box->append(*plainLabel("... more changes"));
        }
        window.set_child(*box);
    });
}

void BM_ChangedFilesPanel400Answers(benchmark::State& state) {
    std::size_t rowsShown = 0;
    answerAll(rowsShown);  // warm: styles, fonts, glyph caches
    plainScreen(rowsShown);
    for (auto _ : state) {
        std::vector<double> wall;
        const auto ratio = bench::alternate(
            pairs,
            [&] {
                const Timing timing = answerAll(rowsShown);
                wall.push_back(timing.wall);
                return timing.cpu;
            },
            [&] { return plainScreen(rowsShown).cpu; });
        const auto main = bench::statsOf(ratio.samplesA());
        bench::setCounters(state, "main_thread", main);
        state.counters["wall_ms"] = bench::statsOf(wall).median * 1e3;
        state.counters["rows_shown"] = static_cast<double>(rowsShown);
        std::printf(
            "changed-files panel, %d answers: main-thread time median %.1f ms (range "
            "%.1f-%.1f, %zu pairs), wall median %.1f ms; goal < 50 ms\n",
            fileCount, main.median * 1e3, main.low * 1e3, main.high * 1e3, ratio.pairs(),
            bench::statsOf(wall).median * 1e3);
        ratio.report(state, "changed-files panel vs the same screen of plain labels (" +
                                std::to_string(rowsShown) + " rows)");
    }
}
BENCHMARK(BM_ChangedFilesPanel400Answers)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv, bench::startGtk); }
