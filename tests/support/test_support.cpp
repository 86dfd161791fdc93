/*
 * Gives tests their waiting, files, ports, sockets and child processes. Waiting rests on
 * runMainLoopUntil, which polls a condition between iterations of the default main context;
 * running a program beside the main loop, and through it xdotool, is built on that. Ports are
 * drawn at random below the ephemeral range and claimed through sockets that stay open, which is
 * how separate test programs avoid each other. Failures come back as return values in the lower
 * helpers, while the xdotool and screenshot helpers also report them to the running test.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/main_queue.h"

namespace vantry::test {

bool runMainLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    MainQueue::adoptCurrentThreadAsMain();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    GMainContext* context = g_main_context_default();
    // The condition is checked before the deadline, so one that already holds returns true without
    // an iteration, even with a zero timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Wake at least every 10 ms so conditions set by other threads are seen.
        GSource* tick = g_timeout_source_new(10);
        g_source_set_callback(
            tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(tick, context);
        // TRUE lets the iteration sleep until a source is ready; the tick bounds that sleep.
        g_main_context_iteration(context, TRUE);
        // Another source may have ended the iteration first, leaving the tick attached. Without
        // this, unfired ticks would pile up in the context; destroying one that has already fired
        // does nothing.
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    return true;
}

void runMainLoopFor(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    // The timeout is twice the duration so that the condition normally ends the wait: for 300 ms
    // it holds from 300 ms on, and the deadline lies at about 600 ms.
    runMainLoopUntil([&] { return std::chrono::steady_clock::now() >= until; }, duration * 2);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantry-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // Symbolic links are resolved, so the path compares equal to one that a program reports after
    // resolving its own folder.
    path_ = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& file, const std::string& contents) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << contents;
}

// Both "a\nb" and "a\nb\n" give two lines; empty text gives none, and a lone line feed gives one
// empty line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

namespace {

// Binds a TCP socket on 127.0.0.1 to the port (0: any) and closes it; the port bound, or 0.
int bindLoopbackOnce(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    int bound = 0;
    // getsockname writes the bound address over the requested one, so a request for port 0 yields
    // the number the kernel chose.
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        bound = ntohs(address.sin_port);
    ::close(fd);
    return bound;
}

// Claims the port among the test programs of this machine: an abstract socket named for
// it, held until the program ends, when the kernel lets it go.
bool claimForThisProgram(int port) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "vantry-test-port-" + std::to_string(port);
    // The zero byte left at the start of sun_path makes the name abstract, so no file is created
    // that would need removing.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    // The length must end with the name, since any zero bytes counted after it would belong to an
    // abstract name. Port 25000 gives 22 characters, plus one for the leading zero byte.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    // Binding fails while any process holds the name, this one included, so a claimed port is not
    // handed out twice here either.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return false;
    }
    return true;  // the socket stays open for the rest of the program
}

// The ports below the ephemeral range that tests may claim.
std::pair<int, int> claimablePorts() {
    // Stays in force if the file below cannot be opened.
    int ephemeralStart = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralStart;
    // A start of 32768 gives 20768 to 32767. A start of 1024 gives 1024 to 1023, an empty range
    // that the caller has to check for.
    return {std::max(1024, ephemeralStart - 12000), ephemeralStart - 1};
}

}  // namespace

int freeLoopbackPort() {
    static std::mutex mutex;
    static std::mt19937 pick{std::random_device{}()};
    // Guards the generator, which threads may not advance at the same time.
    const std::lock_guard lock(mutex);
    const auto [first, last] = claimablePorts();
    if (first < last) {
        std::uniform_int_distribution<int> ports(first, last);
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const int port = ports(pick);
            // The claim comes first, so two test programs do not try the same port together. A
            // claimed port that turns out to be in use stays claimed, and later draws pass over
            // it.
            if (claimForThisProgram(port) && bindLoopbackOnce(port) == port) return port;
        }
    }
    return bindLoopbackOnce(0);  // a machine whose ephemeral range starts low
}

LoopbackListener::LoopbackListener(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed bind or listen leaves fd_ at -1, which listening() reports; nothing is thrown.
    if (fd_ >= 0 && (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                     ::listen(fd_, 8) != 0))
        close();
}

bool LoopbackListener::hasPendingConnection() const {
    // A listening socket polls as readable once a connection waits in its queue; the zero timeout
    // makes this a check, not a wait.
    pollfd ready{fd_, POLLIN, 0};
    return fd_ >= 0 && ::poll(&ready, 1, 0) == 1;
}

void LoopbackListener::close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second close, such as the destructor's after an explicit one, do nothing.
    fd_ = -1;
}

ProcessResult runProgram(const std::string& executable, std::vector<std::string> arguments,
                         const std::optional<std::filesystem::path>& folder,
                         std::chrono::milliseconds timeout) {
    ProcessSpec spec;
    spec.executable = executable;
    spec.arguments = std::move(arguments);
    if (folder) spec.workingDirectory = folder->string();
    return runProcess(spec, timeout);
}

std::filesystem::path artifactsFolder() {
    namespace fs = std::filesystem;
    // A variable set to empty counts as unset. It is read at each call, unlike the fallback
    // folder, which is made once and then shared by later calls.
    if (const char* folder = std::getenv("VANTRY_TEST_ARTIFACTS"); folder && *folder) {
        fs::create_directories(folder);
        return folder;
    }
    static const fs::path made = [] {
        std::string pattern = (fs::temp_directory_path() / "vantry-test-artifacts-XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data()) ? pattern : "/tmp");
    }();
    return made;
}

ProcessResult runProgramBesideMainLoop(const std::string& executable,
                                       std::vector<std::string> arguments,
                                       std::chrono::milliseconds timeout) {
    // Collected on the child's reader thread while this thread keeps the main loop running.
    struct Outcome {
        std::mutex lock;
        ProcessResult result;
        bool ended = false;
    };
    // Each callback holds its own share, so the outcome outlives this function if a callback still
    // has it.
    auto outcome = std::make_shared<Outcome>();
    ProcessSpec spec;
    spec.executable = executable;
    spec.arguments = std::move(arguments);
    std::string launchError;
    auto process = ChildProcess::start(spec,
                                       {[outcome](const std::string& chunk) {
                                            std::lock_guard hold(outcome->lock);
                                            outcome->result.standardOutput += chunk;
                                        },
                                        [outcome](const std::string& chunk) {
                                            std::lock_guard hold(outcome->lock);
                                            outcome->result.standardError += chunk;
                                        },
                                        [outcome](const ProcessExit& exit) {
                                            std::lock_guard hold(outcome->lock);
                                            outcome->result.exit = exit;
                                            outcome->ended = true;
                                        }},
                                       &launchError);
    if (!process) {
        ProcessResult failed;
        failed.launchError = launchError;
        return failed;
    }
    const bool ended = runMainLoopUntil(
        [&] {
            std::lock_guard hold(outcome->lock);
            return outcome->ended;
        },
        timeout);
    if (!ended) {
        // Output gathered so far is dropped: the result returned after a timeout carries only the
        // launch error.
        process->stopAndWait();
        ProcessResult failed;
        failed.launchError = "never ended";
        return failed;
    }
    std::lock_guard hold(outcome->lock);
    return outcome->result;
}

std::string xdotool(std::vector<std::string> arguments) {
    // Copied for the messages below, because the arguments are moved into the call.
    const std::string command = arguments.empty() ? std::string() : arguments.front();
    const auto result =
        runProgramBesideMainLoop("xdotool", std::move(arguments), std::chrono::seconds(60));
    // Covers both a program that could not start and one stopped at the timeout; neither has an
    // exit worth checking.
    if (result.launchError) {
        ADD_FAILURE() << "xdotool " << command << ": " << *result.launchError;
        return {};
    }
    EXPECT_TRUE(result.exit.success())
        << "xdotool " << command << ": " << result.exit.describe() << " " << result.standardError;
    return result.standardOutput;
}

bool screenshotOfScreen(const std::filesystem::path& file) {
    // This blocks without running the main loop, so this process's windows must have painted
    // beforehand.
    const ProcessResult result = runProgram("import", {"-window", "root", file.string()});
    EXPECT_TRUE(result.exit.success())
        << "import: " << result.standardError << result.launchError.value_or("");
    return result.exit.success();
}

void paintedScreenshot(const std::string& name) {
    runMainLoopFor(std::chrono::milliseconds(300));
    const auto file = artifactsFolder() / name;
    if (screenshotOfScreen(file)) std::cout << "screenshot: " << file.string() << std::endl;
}

}  // namespace vantry::test
