// A stand-in for the application's process for the tests of the way out: it runs the
// services the options name on a main loop, and on TERM (as the application does on TERM,
// INT, HUP and its Quit command) takes the application's way out through AppTerminator,
// then returns from main. The test that starts it checks what is left afterwards.
//
//   --load FOLDER            AppState loads the project (install, dev server)
//   --serve PORT COMMAND     a DevServer for COMMAND on PORT in the working folder
//   --bridge RESOURCES NPM PROJECT
//                            an AgentBridge with those resources and that npm, started
//   --terminal SHELL FOLDER  SHELL started as the terminal starts its shell, on a
//                            pseudo-terminal, in FOLDER
//   --push FOLDER            the git services push FOLDER's branch (once its status is in)
//   --busy-pool COUNT PIDS   COUNT pool tasks that each run a long child, whose pids are
//                            appended to PIDS
//   --sweep PORT,PORT...     the ports the way out sweeps
//
// It prints "[Harness] ready" once everything named has started (a server: is ready), and
// "[Harness] done" last.
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent_bridge.h"
#include "git/git_manager.h"
#include "platform/child_process.h"
#include "platform/main_queue.h"
#include "platform/process_environment.h"
#include "platform/thread_pool.h"
#include "project/dev_server.h"
#include "state/app_state.h"
#include "state/app_terminator.h"
#include "terminal/terminal_rules.h"

using namespace vantry;

namespace {

void say(const std::string& line) {
    std::printf("[Harness] %s\n", line.c_str());
    std::fflush(stdout);
}

std::vector<int> portList(const std::string& text) {
    std::vector<int> ports;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) ports.push_back(std::atoi(item.c_str()));
    return ports;
}

}  // namespace

int main(int argc, char* argv[]) {
    MainQueue::adoptCurrentThreadAsMain();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);

    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<int> sweep;
    std::shared_ptr<AppState> state;
    std::shared_ptr<DevServer> server;
    std::shared_ptr<AgentBridge> bridge;
    std::shared_ptr<ChildProcess> shell;
    std::shared_ptr<GitManager> git;
    sigc::connection gitStatus;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--load" && i + 1 < args.size()) {
            state = std::make_shared<AppState>();
            state->loadProject(args[++i]);
        } else if (option == "--serve" && i + 2 < args.size()) {
            const int port = std::atoi(args[i + 1].c_str());
            server = std::make_shared<DevServer>(std::filesystem::current_path().string(),
                                                 args[i + 2], port);
            server->start();
            i += 2;
        } else if (option == "--bridge" && i + 3 < args.size()) {
            AgentBridge::Options options;
            options.resourcesDirectory = args[i + 1];
            options.npmPath = args[i + 2];
            bridge = AgentBridge::create("sk-ant-harness", options);
            bridge->start(args[i + 3]);
            i += 3;
        } else if (option == "--terminal" && i + 2 < args.size()) {
            // As the terminal view does, with a pseudo-terminal of its own in place of VTE's.
            const int controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0) {
                std::fprintf(stderr, "quit_harness: no pseudo-terminal\n");
                return 2;
            }
            std::string error;
            shell = ChildProcess::start(
                terminalShellSpec(args[i + 1], args[i + 2], currentEnvironment(), controller), {},
                &error);
            if (!shell) {
                std::fprintf(stderr, "quit_harness: no shell: %s\n", error.c_str());
                return 2;
            }
            i += 2;
        } else if (option == "--push" && i + 1 < args.size()) {
            GitManager::Options options;
            options.isSignedIn = [] { return true; };
            git = std::make_shared<GitManager>(options);
            gitStatus = git->signalChanged().connect([&git, &gitStatus] {
                if (git->currentBranch().empty()) return;
                gitStatus.disconnect();
                git->push([](const GitOperationResult& result) {
                    say("push ended: " + result.message());
                });
                say("pushing");
            });
            git->setProjectPath(args[++i]);
        } else if (option == "--busy-pool" && i + 2 < args.size()) {
            const int count = std::atoi(args[i + 1].c_str());
            const std::string pids = args[i + 2];
            for (int task = 0; task < count; ++task) {
                ThreadPool::shared().run([pids] {
                    ProcessSpec spec;
                    spec.executable = "/bin/sh";
                    spec.arguments = {"-c", "echo $$ >> \"$0\"; exec sleep 600", pids};
                    runProcess(spec);
                });
            }
            i += 2;
        } else if (option == "--sweep" && i + 1 < args.size()) {
            sweep = portList(args[++i]);
        } else {
            std::fprintf(stderr, "quit_harness: cannot read the option %s\n", option.c_str());
            return 2;
        }
    }

    if (server) {
        server->signalChanged().connect([&server] {
            if (server->isReady()) say("server ready");
        });
    }
    g_unix_signal_add(
        SIGTERM,
        [](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        loop);
    say("ready");
    g_main_loop_run(loop);

    say("quitting");
    AppTerminator terminator(sweep);
    if (state) terminator.setAppState(state);
    terminator.stopAllServers();
    say("done");
    g_main_loop_unref(loop);
    return 0;
}
