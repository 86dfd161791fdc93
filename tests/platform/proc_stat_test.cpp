// A process is live while any of its threads runs: node ends its main thread first on a
// signal, and its other threads still hold its files (the server's port) for a moment.
#include "platform/proc_stat.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "test_support.h"

namespace vantry {
namespace {

// The main thread's own state, as /proc shows it.
char mainThreadState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    return close == std::string::npos ? '?' : line[close + 2];
}

void* waitForTheEndOfInput(void* input) {
    char byte = 0;
    while (::read(*static_cast<int*>(input), &byte, 1) > 0) {
    }
    return nullptr;  // the last thread: the process ends here
}

TEST(ProcStat, AProcessWhoseMainThreadEndedIsLiveUntilItsLastThreadEnds) {
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(input[1]);
        ::setpgid(0, 0);
        pthread_t thread;
        if (::pthread_create(&thread, nullptr, waitForTheEndOfInput, &input[0]) != 0) ::_exit(1);
        ::syscall(SYS_exit, 0);  // ends this thread alone
    }
    ::close(input[0]);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return mainThreadState(child) == 'Z'; }));

    const auto stat = ProcStat::read(child);
    ASSERT_TRUE(stat);
    EXPECT_TRUE(stat->isLive()) << "state " << stat->state;
    EXPECT_TRUE(ProcStat::groupHasLiveMember(child));

    // Its last thread ends: the process is over, though not collected yet.
    ::close(input[1]);
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        const auto now = ProcStat::read(child);
        return now && !now->isLive();
    }));
    EXPECT_FALSE(ProcStat::groupHasLiveMember(child));
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace vantry
