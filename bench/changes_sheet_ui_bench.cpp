// Opening the changes sheet on a 10,000-line diff, to the first frame that paints the diff,
// beside `git diff` of the same file run directly, in alternated pairs. The sheet adds the
// diff's reading and its first screenful of lines and the sheet window's first frames; it
// should stay within twice the git run and under 200 ms. Opened with the list cached, the
// changed files come from the git manager's cache, as when the toolbar's badge has just
// counted them; opened cold, they are listed from git first (more git runs before the diff).
// The sheet opens over a window that stays, as it does over the app's main window.
//
// A third pair opens the sheet on a file of one 20 MB line beside `git diff` of that file:
// the sheet shows the start of the line, so it should cost little more than git's run.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtkmm.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_main.h"
#include "direct_command.h"
#include "git/git_manager.h"
#include "git_ui/changes_sheet.h"
#include "git_ui/unified_diff_view.h"
#include "paired_ratio.h"
#include "platform/git_runner.h"
#include "tracking/git_diff_tracker.h"
#include "ui/realized_window.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int changedLines = 5000;  // all replaced: 10,000 diff lines and a hunk header
constexpr std::size_t longLineBytes = 20 * 1024 * 1024;
constexpr int pairCount = 15;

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

// A repository whose one file has every line changed since the last commit: the 10,000-line
// diff, or the file of one long line.
class Repository {
  public:
    explicit Repository(bool longLine) : file_(longLine ? "bundle.min.js" : "big.ts") {
        std::string pattern = (fs::temp_directory_path() / "vantry-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        git({"-c", "init.defaultBranch=main", "init", "-q"}, root_);
        write(longLine ? std::string(longLineBytes, 'a') + "\n" : numbered("before"));
        git({"add", "-A"}, root_);
        git({"commit", "-q", "-m", "Initial commit"}, root_);
        write(longLine ? std::string(longLineBytes, 'b') + "\n" : numbered("after"));
        git({"update-index", "-q", "--refresh"}, root_);
    }
    ~Repository() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }
    const std::string& file() const { return file_; }

  private:
    void write(const std::string& text) {
        std::ofstream(root_ / file_, std::ios::binary | std::ios::trunc) << text;
    }

    fs::path root_;
    std::string file_;
};

const Repository& tenThousandLines() {
    static const Repository repository(false);
    return repository;
}

const Repository& oneLongLine() {
    static const Repository repository(true);
    return repository;
}

// The window the sheets open over, shown once for the whole run.
Gtk::Window& mainWindow() {
    static Gtk::Window* window = [] {
        auto* made = new Gtk::Window();
        made->set_default_size(1200, 800);
        bench::presentAndPaint(*made);
        return made;
    }();
    return *window;
}

// The sheet's sources over one repository, with a clock that can age the manager's cache.
class Project {
  public:
    explicit Project(const Repository& repository) : repository_(repository) {
        vantry::GitManager::Options options;
        options.clock = [offset = offset_] { return Clock::now() + *offset; };
        manager_ = std::make_shared<vantry::GitManager>(options);
        bool refreshed = false;
        auto connection = manager_->signalChanged().connect([&] { refreshed = true; });
        manager_->setProjectPath(repository.root().string());
        bench::runUntil([&] { return refreshed; });
        connection.disconnect();
        tracker_ = vantry::GitDiffTracker::create();
        tracker_->recordBaseline(repository.root().string());
    }

    // Seconds from the sheet's creation to the end of the first frame that paints rows of
    // the diff. Cold: the manager's list has aged, so the sheet lists from git.
    double openSheet(bool cold, std::size_t expectedLines) {
        if (cold) {
            *offset_ += std::chrono::minutes(1);
        } else {
            bool listed = false;
            manager_->getChangedFiles([&](auto) { listed = true; });
            bench::runUntil([&] { return listed; });
        }
        const auto start = Clock::now();
        auto sheet = std::make_unique<vantry::ChangesSheet>(
            &mainWindow(), vantry::ChangesSheet::Sources{[this] { return manager_; },
                                                         [this] { return tracker_; }});
        sheet->present();
        bench::runUntil([&] { return sheet->get_mapped() && sheet->get_frame_clock(); });
        bool painted = false;
        Clock::time_point end;
        {
            bench::PaintWatch watch(*sheet, [&] {
                auto* view = sheet->diffView();
                if (painted || !view || !view->shownDiff() || view->lines().boundRows().empty())
                    return;
                painted = true;
                end = Clock::now();
            });
            bench::runUntil([&] { return painted; });
        }
        if (sheet->diffView()->shownDiff()->lineCount() != expectedLines)
            throw std::runtime_error("the diff is not whole");
        sheet->dismiss();
        sheet.reset();
        return std::chrono::duration<double>(end - start).count();
    }

    // Seconds of `git diff` of the file, run as a shell runs it.
    double gitDiff() const {
        const auto started = Clock::now();
        const auto run = bench::runDirect({"git", "diff", "HEAD", "--", repository_.file()},
                                          repository_.root().string());
        const auto ended = Clock::now();
        if (!run.succeeded || run.output.empty()) throw std::runtime_error("git printed no diff");
        return std::chrono::duration<double>(ended - started).count();
    }

  private:
    const Repository& repository_;
    std::shared_ptr<Clock::duration> offset_ = std::make_shared<Clock::duration>();
    std::shared_ptr<vantry::GitManager> manager_;
    std::shared_ptr<vantry::GitDiffTracker> tracker_;
};

void openBesideGitDiff(benchmark::State& state, const Repository& repository, bool cold,
                       std::size_t expectedLines, const std::string& what) {
    mainWindow();
    Project project(repository);
    // One of each first, unmeasured: the first sheet and the first git run pay for loading.
    project.openSheet(true, expectedLines);
    project.gitDiff();
    for (auto _ : state) {
        bench::alternate(
            pairCount, [&] { return project.openSheet(cold, expectedLines); },
            [&] { return project.gitDiff(); })
            .report(state, what);
    }
}

void BM_ChangesSheetListCachedVsGitDiff(benchmark::State& state) {
    openBesideGitDiff(state, tenThousandLines(), false, 2 * changedLines + 1,
                      "changes sheet on a 10,000-line diff, list cached, vs git diff "
                      "(goal: at most 2x and under 200 ms)");
}
BENCHMARK(BM_ChangesSheetListCachedVsGitDiff)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ChangesSheetListFromGitVsGitDiff(benchmark::State& state) {
    openBesideGitDiff(state, tenThousandLines(), true, 2 * changedLines + 1,
                      "changes sheet on a 10,000-line diff, list from git, vs git diff");
}
BENCHMARK(BM_ChangesSheetListFromGitVsGitDiff)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ChangesSheetOnALongLineVsGitDiff(benchmark::State& state) {
    openBesideGitDiff(state, oneLongLine(), false, 3,
                      "changes sheet on a file of one 20 MB line, list cached, vs git diff");
}
BENCHMARK(BM_ChangesSheetOnALongLineVsGitDiff)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv, bench::startGtk); }
