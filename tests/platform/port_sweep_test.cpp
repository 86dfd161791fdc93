/*
 * Checks how listeners on a port are found and killed, using real node programs as listeners and
 * clients. NodeFixture starts a program, collects its output and waits for the word ready, so the
 * sweep runs only once the ports are in use. The recorded flag decides whether
 * killRecordedListeners may end a program; killListeners ends a listener without that record.
 */
#include "platform/port_sweep.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>

#include "platform/child_process.h"
#include "test_support.h"

namespace vantry {
namespace {

using namespace std::chrono_literals;

// A node program that prints one line once it is set up, and is stopped when the test ends.
class NodeFixture {
  public:
    NodeFixture(const std::string& script, bool record) {
        ProcessSpec spec;
        spec.executable = test::nodeExecutable;
        spec.arguments = {"-e", script};
        spec.recordProcessGroup = record;
        // The handlers hold their own reference to the output, so a chunk that arrives late never
        // touches a destroyed fixture.
        auto output = output_;
        ChildProcess::Handlers handlers;
        handlers.onStdout = [output](const std::string& chunk) {
            std::lock_guard lock(output->mutex);
            output->text += chunk;
            output->changed.notify_all();
        };
        // Errors go into the same text, so a script that fails to start shows its reason in the
        // failure message of waitUntilReady().
        handlers.onStderr = handlers.onStdout;
        std::string error;
        child_ = ChildProcess::start(spec, handlers, &error);
        EXPECT_TRUE(child_) << error;
    }
    // This also runs when a failed ASSERT leaves the test early, so the node programs are stopped
    // then too.
    ~NodeFixture() {
        if (child_) child_->stopAndWait(0ms);
    }

    // True once the program printed ready (a generous bound guards against a hang).
    bool waitUntilReady() {
        if (!child_) return false;
        std::unique_lock lock(output_->mutex);
        // The text is checked before the first wait, so output that arrived before this call is
        // not missed.
        const bool ready = output_->changed.wait_for(
            lock, 30s, [&] { return output_->text.find("ready") != std::string::npos; });
        if (!ready) ADD_FAILURE() << "node said: " << output_->text;
        return ready;
    }

    // Valid only when the program started; the tests make sure of that by asserting
    // waitUntilReady() first.
    ChildProcess& child() { return *child_; }

  private:
    struct Output {
        std::mutex mutex;
        std::condition_variable changed;
        std::string text;
    };
    std::shared_ptr<Output> output_ = std::make_shared<Output>();
    std::shared_ptr<ChildProcess> child_;
};

std::string listener(int port) {
    // Node ends a program on an unhandled error event, so each connection gets a handler that
    // ignores errors.
    return "require('net').createServer(c => c.on('error', () => {}))"
           ".listen(" +
           std::to_string(port) + ", '127.0.0.1', () => console.log('ready'))";
}

// Holds a connection to port open and keeps running when the other side goes.
std::string client(int port) {
    return "const c = require('net').connect(" + std::to_string(port) +
           ", '127.0.0.1', () => console.log('ready'));"
           "c.on('error', () => {}); setInterval(() => {}, 1000)";
}

int otherFreePort(int taken) {
    for (;;)
        if (const int port = test::freeLoopbackPort(); port != taken) return port;
}

TEST(PortSweepTest, KillsOnlyRecordedListenersAndOnRequestAnyListener) {
    const int recordedPort = test::freeLoopbackPort();
    NodeFixture recorded(listener(recordedPort), true);
    ASSERT_TRUE(recorded.waitUntilReady());
    const int foreignPort = otherFreePort(recordedPort);
    NodeFixture foreign(listener(foreignPort), false);
    ASSERT_TRUE(foreign.waitUntilReady());
    // Ours as well, but only connected to the port, not listening on it.
    NodeFixture connected(client(recordedPort), true);
    ASSERT_TRUE(connected.waitUntilReady());

    EXPECT_EQ(PortSweep::listeningPids(recordedPort), std::vector<pid_t>{recorded.child().pid()});
    EXPECT_EQ(PortSweep::listeningPids(foreignPort), std::vector<pid_t>{foreign.child().pid()});

    // Both ports are named, so the foreign listener survives because it was not recorded, not
    // because its port was left out.
    PortSweep::killRecordedListeners({foreignPort, recordedPort});

    const auto recordedExit = recorded.child().waitFor(20s);
    ASSERT_TRUE(recordedExit);
    EXPECT_EQ(recordedExit->describe(), "signal 9");
    EXPECT_TRUE(PortSweep::listeningPids(recordedPort).empty());
    EXPECT_TRUE(foreign.child().isRunning());
    // The client is recorded and uses the swept port, so its survival shows that listening is what
    // counts.
    EXPECT_TRUE(connected.child().isRunning());

    // The explicit request reaches a listener Vantry did not start.
    std::string error;
    EXPECT_TRUE(PortSweep::killListeners(foreignPort, &error)) << error;
    const auto foreignExit = foreign.child().waitFor(20s);
    ASSERT_TRUE(foreignExit);
    EXPECT_EQ(foreignExit->describe(), "signal 9");
    EXPECT_TRUE(connected.child().isRunning());
}

TEST(PortSweepTest, NothingListeningIsNotAnError) {
    const int port = test::freeLoopbackPort();
    std::string error;
    EXPECT_TRUE(PortSweep::listeningPids(port, &error).empty());
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(PortSweep::killListeners(port, &error));
    // With nothing to kill this call only has to return; there is no result to compare.
    PortSweep::killRecordedListeners({port});
}

}  // namespace
}  // namespace vantry
