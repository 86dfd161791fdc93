// Opening a generated project of 20,000 source files in the app's own window, from the
// request until the canvas is painted, beside the boot of the project's development server
// alone. The server is a stand-in that is ready at once: it prints its address as soon as it
// listens. Its boot (`npm run dev` until ready, the command the app runs) and the install
// check are the project's own cost, so the figure that counts is
//     open -> canvas painted, minus the install check, minus the server boot.
// The open that counts is the first of a process, as a user meets it: each pair starts a
// fresh copy of this program with its window shown, which opens the project once (timed, the
// figure) and once more (the warm open, for comparison), then ends. A (the child's opens) and
// B (the boot alone, here) alternate; the boot of each pair is subtracted from the opens of
// the same pair.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/content_view.h"
#include "bench_main.h"
#include "platform/child_process.h"
#include "platform/git_runner.h"
#include "platform/port_probe.h"
#include "platform/process_group_registry.h"
#include "project/dev_server.h"
#include "realized_window.h"
#include "sample_stats.h"
#include "state/app_state.h"

namespace fs = std::filesystem;
using Screen = vantry::AppState::Screen;

namespace {

constexpr int folderCount = 200;
constexpr int filesPerFolder = 100;  // 20,000 files
constexpr int pairCount = 15;
constexpr const char* childFlag = "--open-child";

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void git(const std::vector<std::string>& arguments, const fs::path& folder) {
    auto result =
        vantry::GitRunner::run(arguments, folder.string(), {.timeout = std::chrono::minutes(5)});
    if (result.exitStatus != 0) throw std::runtime_error("git failed: " + result.combinedText());
}

// A free port on the loopback interface, as the kernel hands them out.
int freePort() {
    for (int port = 43000 + ::getpid() % 2000; port < 65000; ++port) {
        if (!vantry::isPortOpen(port)) return port;
    }
    throw std::runtime_error("no free port");
}

// A committed React project whose dependencies count as installed and whose dev script
// starts a tiny node server on the project's port.
class GeneratedProject {
  public:
    GeneratedProject() : port_(freePort()) {
        std::string pattern = (fs::temp_directory_path() / "vantry-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        const std::string port = std::to_string(port_);
        writeText(root_ / "package.json",
                  "{\n  \"name\": \"bench-app\",\n  \"private\": true,\n  \"scripts\": {\"dev\": "
                  "\"node server.js --port " +
                      port +
                      "\"},\n  \"dependencies\": {\"react\": \"^18.2.0\"},\n  "
                      "\"devDependencies\": {\"vite\": \"^5.0.0\"}\n}\n");
        writeText(root_ / "server.js",
                  "const http = require('http');\n"
                  "const port = Number(process.argv[process.argv.indexOf('--port') + 1]);\n"
                  "http.createServer((request, response) => {\n"
                  "  response.writeHead(200, {'content-type': 'text/html'});\n"
                  "  response.end('<!doctype html><title>App</title><div id=\"root\">App</div>');\n"
                  "}).listen(port, '127.0.0.1', () => console.log(`  Local:   "
                  "http://localhost:${port}/`));\n");
        writeText(root_ / "index.html", "<!doctype html><div id=\"root\"></div>\n");
        writeText(root_ / ".gitignore", "node_modules\n");
        writeText(root_ / "node_modules" / ".package-lock.json", "{}\n");
        for (int folder = 0; folder < folderCount; ++folder) {
            for (int file = 0; file < filesPerFolder; ++file) {
                writeText(root_ / "src" / ("d" + std::to_string(folder)) /
                              ("Part" + std::to_string(file) + ".tsx"),
                          "export function Part" + std::to_string(file) +
                              "() {\n  return <div className=\"part\">" +
                              std::to_string(folder * filesPerFolder + file) + "</div>;\n}\n");
            }
        }
        git({"-c", "init.defaultBranch=main", "init", "-q"}, root_);
        git({"add", "-A"}, root_);
        git({"commit", "-q", "-m", "Initial commit"}, root_);
    }

    ~GeneratedProject() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    const fs::path& root() const { return root_; }
    int port() const { return port_; }

  private:
    int port_;
    fs::path root_;
};

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Everything a run started has ended and the port is free again before the next run.
void waitUntilStopped(int port) {
    bench::runUntil([&] {
        return vantry::ProcessGroupRegistry::shared().liveGroups().empty() &&
               !vantry::isPortOpen(port);
    });
}

// Seconds from loadProject. The phases show where an open spends its time.
struct Opening {
    double installing = 0;  // the install check begins: discovery, scan, capture, baseline done
    double serversStarting = 0;  // the install check has ended: the servers start
    double canvas = 0;           // the app has found the server ready
    double total = 0;            // the first frame painted with the canvas page mapped

    double install() const { return serversStarting - installing; }
};

class OpenProjectRun {
  public:
    OpenProjectRun(fs::path root, int port)
        : root_(std::move(root)), port_(port), content_(state_) {
        window_.set_default_size(1280, 800);
        window_.set_child(content_);
        bench::presentAndPaint(window_);
    }

    ~OpenProjectRun() {
        state_.closeProject(false);
        waitUntilStopped(port_);
        window_.unset_child();
    }

    Opening open() {
        Opening opening;
        const auto start = std::chrono::steady_clock::now();
        auto screens = state_.signalScreenChanged().connect([&](Screen screen) {
            if (screen == Screen::installing) {
                opening.installing = since(start);
            } else if (screen == Screen::canvas) {
                opening.canvas = since(start);
            } else if (opening.installing > 0 && opening.serversStarting == 0) {
                opening.serversStarting = since(start);
            }
        });
        double painted = -1;
        bench::PaintWatch watch(window_, [&] {
            auto* page = content_.pageWidget();
            if (painted < 0 && content_.shownPage() == vantry::ContentView::Page::canvas && page &&
                page->get_mapped()) {
                painted = since(start);
            }
        });
        state_.loadProject(root_.string());
        bench::runUntil([&] { return painted >= 0 || state_.loadError(); });
        screens.disconnect();
        if (state_.loadError()) throw std::runtime_error("load failed: " + *state_.loadError());
        opening.total = painted;

        state_.closeProject(false);
        waitUntilStopped(port_);
        bench::waitForPaint(window_);
        return opening;
    }

  private:
    fs::path root_;
    int port_;
    vantry::AppState state_;
    Gtk::Window window_;
    vantry::ContentView content_;
};

// The project's own server alone: started as the app starts it, until it reports ready.
double serverBoot(const GeneratedProject& project) {
    auto server =
        std::make_shared<vantry::DevServer>(project.root().string(), "npm run dev", project.port());
    const auto start = std::chrono::steady_clock::now();
    server->start();
    bench::runUntil([&] { return server->isReady() || server->lastError(); });
    const double boot = since(start);
    if (server->lastError()) throw std::runtime_error("server failed: " + *server->lastError());
    server->stop();
    waitUntilStopped(project.port());
    return boot;
}

// The child's side: its window shown, then the first open of the process and a second one,
// each written to standard error as "opening" and its four times in seconds.
int openInChild(const fs::path& root, int port) {
    OpenProjectRun run(root, port);
    for (int open = 0; open < 2; ++open) {
        const Opening opening = run.open();
        std::fprintf(stderr, "opening %.6f %.6f %.6f %.6f\n", opening.installing,
                     opening.serversStarting, opening.canvas, opening.total);
    }
    return 0;
}

// A fresh process's first open and its warm second one.
struct ChildOpenings {
    Opening first;
    Opening warm;
};

ChildOpenings openInFreshProcess(const GeneratedProject& project) {
    vantry::ProcessSpec spec;
    spec.executable = "/proc/self/exe";
    spec.arguments = {childFlag, project.root().string(), std::to_string(project.port())};
    const auto result = vantry::runProcess(spec, std::chrono::minutes(2));
    std::vector<Opening> openings;
    for (std::size_t at = 0; (at = result.standardError.find("opening ", at)) != std::string::npos;
         ++at) {
        Opening opening;
        if (std::sscanf(result.standardError.c_str() + at, "opening %lf %lf %lf %lf",
                        &opening.installing, &opening.serversStarting, &opening.canvas,
                        &opening.total) == 4) {
            openings.push_back(opening);
        }
    }
    if (result.launchError || !result.exit.success() || openings.size() != 2)
        throw std::runtime_error("the opening child failed: " + result.standardError);
    return {openings[0], openings[1]};
}

// The medians and ranges of one kind of open over the pairs.
struct OpenFigures {
    std::vector<double> totals, untilInstall, installs, waits, paints, nets;

    void add(const Opening& opening, double boot) {
        totals.push_back(opening.total);
        untilInstall.push_back(opening.installing);
        installs.push_back(opening.install());
        waits.push_back(opening.canvas - opening.serversStarting);
        paints.push_back(opening.total - opening.canvas);
        nets.push_back(opening.total - opening.install() - boot);
    }

    void print(const char* what, double boot, int goalMs) const {
        const auto net = bench::statsOf(nets);
        std::printf(
            "%s 20k-file project -> canvas painted: total median %.0f ms, install check %.0f "
            "ms, server boot alone %.0f ms; net median %.0f ms (range %.0f-%.0f, %zu pairs); "
            "goal <= %d ms\n"
            "  phases (medians): until the install check %.0f ms, server start until the app "
            "sees it ready %.0f ms, canvas screen until painted %.0f ms\n",
            what, bench::statsOf(totals).median * 1e3, bench::statsOf(installs).median * 1e3,
            boot * 1e3, net.median * 1e3, net.low * 1e3, net.high * 1e3, nets.size(), goalMs,
            bench::statsOf(untilInstall).median * 1e3, bench::statsOf(waits).median * 1e3,
            bench::statsOf(paints).median * 1e3);
        std::fflush(stdout);
    }
};

void BM_OpenProjectUntilCanvasPainted(benchmark::State& state) {
    const GeneratedProject project;
    for (auto _ : state) {
        OpenFigures first, warm;
        std::vector<double> boots;
        for (int pair = 0; pair < pairCount; ++pair) {
            ChildOpenings openings;
            double boot = 0;
            if (pair % 2 == 0) {
                openings = openInFreshProcess(project);
                boot = serverBoot(project);
            } else {
                boot = serverBoot(project);
                openings = openInFreshProcess(project);
            }
            boots.push_back(boot);
            first.add(openings.first, boot);
            warm.add(openings.warm, boot);
        }
        const auto net = bench::statsOf(first.nets);
        const double boot = bench::statsOf(boots).median;
        state.SetIterationTime(std::max(net.median, 0.0));
        bench::setCounters(state, "net", net);
        bench::setCounters(state, "warm_net", bench::statsOf(warm.nets));
        state.counters["total_ms"] = bench::statsOf(first.totals).median * 1e3;
        state.counters["install_ms"] = bench::statsOf(first.installs).median * 1e3;
        state.counters["boot_ms"] = boot * 1e3;
        first.print("first open of a process,", boot, 300);
        warm.print("second open (warm),", boot, 200);
    }
}
BENCHMARK(BM_OpenProjectUntilCanvasPainted)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == childFlag) {
        bench::startGtk();
        try {
            return openInChild(argv[2], std::stoi(argv[3]));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }
    return bench::runBenchmarks(argc, argv, bench::startGtk);
}
