// Opening the changes sheet on a 10,000-line diff, to the first frame that shows the diff,
// beside `git diff` of the same file alone, alternated in one run. The sheet adds the
// diff's parsing and layout and the window's first frames; it should stay within twice the
// git run and under 200 ms. Opened cold, it lists the changed files from git first (two
// more git runs before the diff's); opened warm, the list comes from the git manager's
// cache, as when the toolbar's badge has just counted the files.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "git/git_manager.h"
#include "git_ui/changes_sheet.h"
#include "git_ui/unified_diff_view.h"
#include "platform/git_runner.h"
#include "platform/main_queue.h"
#include "tracking/git_diff_tracker.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int changedLines = 5000;  // all replaced: 10,000 diff lines and a hunk header

void git(const std::vector<std::string>& arguments, const fs::path& folder) {
    auto result = vantry::GitRunner::run(arguments, folder.string());
    if (result.exitStatus != 0) throw std::runtime_error("git failed: " + result.combinedText());
}

std::string numbered(const std::string& word) {
    std::string text;
    for (int line = 1; line <= changedLines; ++line)
        text +=
            "export const " + word + std::to_string(line) + " = " + std::to_string(line) + ";\n";
    return text;
}

// A repository whose one file has every line changed since the last commit.
class Repository {
  public:
    Repository() {
        std::string pattern = (fs::temp_directory_path() / "vantry-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        git({"-c", "init.defaultBranch=main", "init", "-q"}, root_);
        std::ofstream(root_ / "big.ts", std::ios::binary) << numbered("before");
        git({"add", "-A"}, root_);
        git({"commit", "-q", "-m", "Initial commit"}, root_);
        std::ofstream(root_ / "big.ts", std::ios::binary | std::ios::trunc) << numbered("after");
        git({"update-index", "-q", "--refresh"}, root_);
    }
    ~Repository() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

  private:
    fs::path root_;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::size_t diffLines(vantry::ChangesSheet& sheet) {
    return sheet.diffView()->shownDiff()->lineCount();
}

// From the sheet's creation to the end of the first frame that paints rows of the diff.
double openSheetMs(const std::shared_ptr<vantry::GitManager>& manager,
                   const std::shared_ptr<vantry::GitDiffTracker>& tracker) {
    const auto start = Clock::now();
    auto sheet = std::make_unique<vantry::ChangesSheet>(
        nullptr, vantry::ChangesSheet::Sources{[&] { return manager; }, [&] { return tracker; }});
    sheet->present();
    bool painted = false;
    Clock::time_point end;
    auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(sheet->gobj()));
    struct Watch {
        vantry::ChangesSheet* sheet;
        bool* painted;
        Clock::time_point* end;
    } watch{sheet.get(), &painted, &end};
    const gulong handler = g_signal_connect(
        clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
            auto* watch = static_cast<Watch*>(data);
            auto* view = watch->sheet->diffView();
            if (*watch->painted || !view || !view->shownDiff() || view->lines().boundRows().empty())
                return;
            *watch->painted = true;
            *watch->end = Clock::now();
        }),
        &watch);
    while (!painted) g_main_context_iteration(nullptr, TRUE);
    g_signal_handler_disconnect(clock, handler);
    if (diffLines(*sheet) != 2 * changedLines + 1)
        throw std::runtime_error("the diff is not whole");
    sheet->dismiss();
    sheet.reset();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double gitDiffMs(const fs::path& root) {
    const auto start = Clock::now();
    const auto run = vantry::GitRunner::run({"diff", "HEAD", "--", "big.ts"}, root.string());
    const auto end = Clock::now();
    if (run.standardOutput.empty()) throw std::runtime_error("git printed no diff");
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void BM_OpenChangesSheetBesideGitDiff(benchmark::State& state) {
    static const Repository repository;
    vantry::MainQueue::adoptCurrentThreadAsMain();
    // The clock the manager ages its cache by: moved on a minute, the cached list is old.
    auto offset = std::make_shared<Clock::duration>();
    vantry::GitManager::Options options;
    options.clock = [offset] { return Clock::now() + *offset; };
    auto manager = std::make_shared<vantry::GitManager>(options);
    bool refreshed = false;
    auto connection = manager->signalChanged().connect([&] { refreshed = true; });
    manager->setProjectPath(repository.root().string());
    while (!refreshed) g_main_context_iteration(nullptr, TRUE);
    connection.disconnect();
    auto tracker = vantry::GitDiffTracker::create();
    tracker->recordBaseline(repository.root().string());

    const auto cold = [&] {
        *offset += std::chrono::minutes(1);
        return openSheetMs(manager, tracker);
    };
    const auto warm = [&] {
        bool listed = false;
        manager->getChangedFiles([&](auto) { listed = true; });
        while (!listed) g_main_context_iteration(nullptr, TRUE);
        return openSheetMs(manager, tracker);
    };

    // One of each first, unmeasured: the first window and the first git run pay for loading.
    cold();
    gitDiffMs(repository.root());
    std::vector<double> coldTimes, warmTimes, gitTimes, coldRatios, warmRatios;
    for (auto _ : state) {
        const double diff = gitDiffMs(repository.root());
        const double warmOpen = warm();
        const double coldOpen = cold();
        gitTimes.push_back(diff);
        warmTimes.push_back(warmOpen);
        coldTimes.push_back(coldOpen);
        warmRatios.push_back(warmOpen / diff);
        coldRatios.push_back(coldOpen / diff);
        state.SetIterationTime(warmOpen / 1000.0);
    }
    state.counters["git_diff_ms"] = median(gitTimes);
    state.counters["warm_ms"] = median(warmTimes);
    state.counters["warm_ratio"] = median(warmRatios);
    state.counters["cold_ms"] = median(coldTimes);
    state.counters["cold_ratio"] = median(coldRatios);
    std::cout << "changes sheet on a 10,000-line diff, to the first painted diff (goal: at most 2x"
              << " git diff and under 200 ms): git diff alone " << median(gitTimes)
              << " ms; list cached " << median(warmTimes) << " ms, median ratio "
              << median(warmRatios) << "; list from git " << median(coldTimes)
              << " ms, median ratio " << median(coldRatios) << std::endl;
}
BENCHMARK(BM_OpenChangesSheetBesideGitDiff)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("GIT_AUTHOR_NAME", "Vantry Bench", 1);
    ::setenv("GIT_AUTHOR_EMAIL", "bench@vantry.invalid", 1);
    ::setenv("GIT_COMMITTER_NAME", "Vantry Bench", 1);
    ::setenv("GIT_COMMITTER_EMAIL", "bench@vantry.invalid", 1);
    const fs::path log =
        fs::temp_directory_path() / ("vantry-bench-" + std::to_string(::getpid()) + ".log");
    ::setenv("VANTRY_DEBUG_LOG", log.c_str(), 1);
    gtk_init();
    Gtk::init_gtkmm_internals();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove(log, ignored);
    return 0;
}
