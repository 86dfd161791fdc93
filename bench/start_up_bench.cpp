// From starting the program to its first window mapped on the display, for Vantry and for a
// minimal gtkmm window built in the same tree (minimal_window), alternated in pairs (see
// paired_ratio.h). Each program is started fresh, as a child, and ended as soon as its
// window is mapped; the map is seen on the X server itself (a MapNotify below the root
// window), so neither program is changed for the measurement.
//
// The run needs its own display, session bus and keyring, and must leave the user's alone:
// when not already isolated it runs itself again through tests/support/run-isolated.sh.

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "paired_ratio.h"

namespace {

constexpr int pairs = 15;
constexpr auto mapTimeout = std::chrono::seconds(30);
constexpr const char* isolatedMark = "VANTRY_START_UP_BENCH_ISOLATED";

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Starts program, waits for a top-level window to be mapped, ends the program; seconds from
// the start to the map.
double secondsToFirstMap(Display* display, const std::string& program) {
    // Events of an earlier run are not this one's.
    XSync(display, True);
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::setpgid(0, 0);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    double seconds = -1;
    const int connection = ConnectionNumber(display);
    while (seconds < 0) {
        const auto waited = std::chrono::steady_clock::now() - started;
        if (waited > mapTimeout) break;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                              .count();
                break;
            }
        }
        if (seconds >= 0) break;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(connection, &readable);
        timeval tick{0, 2000};
        ::select(connection + 1, &readable, nullptr, nullptr, &tick);
    }
    // Only the program this run started, and its own process group, is ended.
    ::kill(-child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (seconds < 0) throw std::runtime_error(program + " mapped no window");
    return seconds;
}

std::string vantryPath, minimalPath;

void BM_StartToFirstWindowMapped(benchmark::State& state) {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    XSelectInput(display.get(), DefaultRootWindow(display.get()), SubstructureNotifyMask);
    // One start of each first: what the first start after a build pays (disk, caches) is
    // not start-up.
    secondsToFirstMap(display.get(), vantryPath);
    secondsToFirstMap(display.get(), minimalPath);
    for (auto _ : state) {
        const auto ratio = bench::alternate(
            pairs, [&] { return secondsToFirstMap(display.get(), vantryPath); },
            [&] { return secondsToFirstMap(display.get(), minimalPath); });
        ratio.report(state, "start to first window mapped, Vantry vs a minimal gtkmm window");
    }
}
BENCHMARK(BM_StartToFirstWindowMapped)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    vantryPath = VANTRY_EXECUTABLE;
    minimalPath = MINIMAL_WINDOW_EXECUTABLE;
    if (!::getenv(isolatedMark)) {
        ::setenv(isolatedMark, "1", 1);
        char self[4096] = {};
        if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
        std::vector<char*> arguments{const_cast<char*>("bash"),
                                     const_cast<char*>(RUN_ISOLATED_SCRIPT),
                                     const_cast<char*>("ui"), self};
        for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        ::execvp("bash", arguments.data());
        std::cerr << "could not run " << RUN_ISOLATED_SCRIPT << ": " << std::strerror(errno)
                  << "\n";
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
