#pragma once

// What every benchmark program does around its runs: git gets an identity for the commits
// of its fixtures, and the debug log goes to a file of the run's own, removed at the end, so
// no line reaches the shared log.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace bench {

// Runs the registered benchmarks; setUp runs first (after the environment is set).
inline int runBenchmarks(int argc, char** argv, const std::function<void()>& setUp = {}) {
    ::setenv("GIT_AUTHOR_NAME", "Vantry Bench", 1);
    ::setenv("GIT_AUTHOR_EMAIL", "bench@vantry.invalid", 1);
    ::setenv("GIT_COMMITTER_NAME", "Vantry Bench", 1);
    ::setenv("GIT_COMMITTER_EMAIL", "bench@vantry.invalid", 1);
    const std::filesystem::path log = std::filesystem::temp_directory_path() /
                                      ("vantry-bench-" + std::to_string(::getpid()) + ".log");
    ::setenv("VANTRY_DEBUG_LOG", log.c_str(), 1);
    if (setUp) setUp();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove(log, ignored);
    return 0;
}

}  // namespace bench
