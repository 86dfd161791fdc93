// A refresh of the uncommitted changes on a large repository beside the one git command it
// wraps: the refresh adds the hand-offs to the main queue (and the commit query when HEAD
// moved), and should cost little more than `git diff --numstat HEAD` itself.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_main.h"
#include "direct_command.h"
#include "paired_ratio.h"
#include "platform/git_runner.h"
#include "platform/main_queue.h"
#include "tracking/git_diff_tracker.h"
#include "tracking/session_state.h"

namespace fs = std::filesystem;

namespace {

constexpr int folderCount = 200;
constexpr int filesPerFolder = 100;  // 20,000 files
constexpr int changedFiles = 200;
constexpr int pairCount = 31;

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string sourceText(int folder, int file) {
    std::string text;
    for (int line = 0; line < 12; ++line) {
        text += "export const v" + std::to_string(line) + " = " +
                std::to_string(folder * 1000 + file + line) + ";\n";
    }
    return text;
}

void git(const std::vector<std::string>& arguments, const fs::path& folder) {
    auto result =
        vantry::GitRunner::run(arguments, folder.string(), {.timeout = std::chrono::minutes(5)});
    if (result.exitStatus != 0) throw std::runtime_error("git failed: " + result.combinedText());
}

// A committed repository of 20,000 files, then one file changed in each of 200 folders.
class LargeRepository {
  public:
    LargeRepository() {
        std::string pattern = (fs::temp_directory_path() / "vantry-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        git({"-c", "init.defaultBranch=main", "init", "-q"}, root_);
        for (int folder = 0; folder < folderCount; ++folder) {
            for (int file = 0; file < filesPerFolder; ++file) {
                writeText(path(folder, file), sourceText(folder, file));
            }
        }
        git({"add", "-A"}, root_);
        git({"commit", "-q", "-m", "Initial commit"}, root_);
        for (int folder = 0; folder < changedFiles; ++folder) {
            writeText(path(folder, 0), "// edited\n" + sourceText(folder, 0) + "export {};\n");
        }
        git({"update-index", "-q", "--refresh"}, root_);
    }

    ~LargeRepository() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    const fs::path& root() const { return root_; }

  private:
    fs::path path(int folder, int file) const {
        return root_ / "src" / ("d" + std::to_string(folder)) /
               ("f" + std::to_string(file) + ".ts");
    }

    fs::path root_;
};

const LargeRepository& repository() {
    static const LargeRepository instance;
    return instance;
}

// The command the refresh wraps, run as a shell runs it; the rows it printed.
std::size_t gitNumstat() {
    const auto result =
        bench::runDirect({"git", "diff", "--numstat", "-z", "HEAD"}, repository().root().string());
    if (!result.succeeded) throw std::runtime_error("git diff --numstat failed");
    return static_cast<std::size_t>(std::count(result.output.begin(), result.output.end(), '\0'));
}

// A: from the request on the main thread to the changes published in SessionState, with the
// caches cleared first as the file-change callback does. B: the git command alone, run
// directly (not through Vantry's git runner).
void BM_RefreshVsGitNumstat(benchmark::State& state) {
    vantry::MainQueue::adoptCurrentThreadAsMain();
    auto tracker = vantry::GitDiffTracker::create();
    tracker->recordBaseline(repository().root().string());
    auto& session = vantry::SessionState::shared();
    const auto refresh = [&] {
        return bench::secondsOf([&] {
            tracker->clearCaches();
            tracker->refreshUncommittedChanges();
            // The refresh's last hand-off clears isRefreshing; the published list follows
            // one queue turn later.
            while (tracker->isRefreshing()) g_main_context_iteration(nullptr, TRUE);
            bool published = false;
            vantry::MainQueue::post([&] { published = true; });
            while (!published) g_main_context_iteration(nullptr, TRUE);
        });
    };
    std::size_t rows = 0;
    const auto numstat = [&] { return bench::secondsOf([&] { rows = gitNumstat(); }); };
    // Warm both: the first refresh also lists the commits since the baseline.
    refresh();
    numstat();
    for (auto _ : state) {
        bench::alternate(pairCount, refresh, numstat)
            .report(state, "refresh vs git diff --numstat HEAD");
    }
    if (rows != changedFiles) state.SkipWithError("numstat did not list every changed file");
    if (session.uncommittedChanges().size() != changedFiles) {
        state.SkipWithError("the refresh did not publish every changed file");
    }
}
BENCHMARK(BM_RefreshVsGitNumstat)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A repeated request inside the time-to-live is answered from the cache.
void BM_UncommittedChangesFromCache(benchmark::State& state) {
    auto tracker = vantry::GitDiffTracker::create();
    tracker->recordBaseline(repository().root().string());
    tracker->getUncommittedChanges();
    for (auto _ : state) benchmark::DoNotOptimize(tracker->getUncommittedChanges());
}
BENCHMARK(BM_UncommittedChangesFromCache)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
