// A refresh of the uncommitted changes on a large repository beside the one git command it
// wraps: the refresh adds the commit query and the hand-offs to the main queue, and should
// cost little more than `git diff --numstat HEAD` itself.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/git_runner.h"
#include "platform/main_queue.h"
#include "tracking/git_diff_tracker.h"
#include "tracking/session_state.h"

namespace fs = std::filesystem;

namespace {

constexpr int folderCount = 200;
constexpr int filesPerFolder = 100;  // 20,000 files
constexpr int changedFiles = 200;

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

void BM_GitNumstatAlone(benchmark::State& state) {
    const std::string root = repository().root().string();
    size_t rows = 0;
    for (auto _ : state) {
        const auto result = vantry::GitRunner::run({"diff", "--numstat", "-z", "HEAD"}, root);
        rows = vantry::GitDiffTracker::parseNumstat(result.standardOutput).size();
        benchmark::DoNotOptimize(rows);
    }
    if (rows != changedFiles) state.SkipWithError("numstat did not list every changed file");
    state.counters["files"] = static_cast<double>(rows);
}
BENCHMARK(BM_GitNumstatAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the request on the main thread to the changes published in SessionState, with the
// caches cleared first as the file-change callback does.
void BM_RefreshUncommittedChanges(benchmark::State& state) {
    vantry::MainQueue::adoptCurrentThreadAsMain();
    auto tracker = vantry::GitDiffTracker::create();
    tracker->recordBaseline(repository().root().string());
    auto& session = vantry::SessionState::shared();
    for (auto _ : state) {
        tracker->clearCaches();
        tracker->refreshUncommittedChanges();
        // The refresh's last hand-off clears isRefreshing; the published list follows one
        // queue turn later.
        while (tracker->isRefreshing()) g_main_context_iteration(nullptr, TRUE);
        bool published = false;
        vantry::MainQueue::post([&] { published = true; });
        while (!published) g_main_context_iteration(nullptr, TRUE);
    }
    if (session.uncommittedChanges().size() != changedFiles) {
        state.SkipWithError("the refresh did not publish every changed file");
    }
    state.counters["files"] = static_cast<double>(session.uncommittedChanges().size());
}
BENCHMARK(BM_RefreshUncommittedChanges)->Unit(benchmark::kMillisecond)->UseRealTime();

// A repeated request inside the time-to-live is answered from the cache.
void BM_UncommittedChangesFromCache(benchmark::State& state) {
    auto tracker = vantry::GitDiffTracker::create();
    tracker->recordBaseline(repository().root().string());
    tracker->getUncommittedChanges();
    for (auto _ : state) benchmark::DoNotOptimize(tracker->getUncommittedChanges());
}
BENCHMARK(BM_UncommittedChangesFromCache)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Commits need an identity, and the log lines of the runs stay out of the shared log.
    ::setenv("GIT_AUTHOR_NAME", "Vantry Bench", 1);
    ::setenv("GIT_AUTHOR_EMAIL", "bench@vantry.invalid", 1);
    ::setenv("GIT_COMMITTER_NAME", "Vantry Bench", 1);
    ::setenv("GIT_COMMITTER_EMAIL", "bench@vantry.invalid", 1);
    const fs::path log =
        fs::temp_directory_path() / ("vantry-bench-" + std::to_string(::getpid()) + ".log");
    ::setenv("VANTRY_DEBUG_LOG", log.c_str(), 1);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove(log, ignored);
    return 0;
}
