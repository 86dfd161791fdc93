/*
 * Checks the file that remembers which process groups were started, so that a later run can find
 * and end what an earlier one left behind. Real shell children provide the groups. Two tests use
 * registries on temporary files, one of them with handwritten records, and the last follows
 * recorded children through the shared registry. Two questions are kept apart: whether a recorded
 * group is still live, and whether it is ours to end.
 */
#include "platform/process_group_registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/child_process.h"
#include "platform/proc_stat.h"
#include "platform/xdg_paths.h"
#include "test_support.h"

namespace vantry {
namespace {

using namespace std::chrono_literals;

// Stops the child when the scope ends, also after a failed ASSERT, so that no sleep of 300 seconds
// is left running.
struct Reaper {
    std::shared_ptr<ChildProcess> child;
    ~Reaper() {
        if (child) child->stopAndWait(0ms);
    }
};

// With record false the child's start does not enter it in the shared registry, so a test can
// write its own record of the group.
std::shared_ptr<ChildProcess> startShell(const std::string& script, bool record,
                                         ChildProcess::Handlers handlers = {}) {
    ProcessSpec spec;
    spec.executable = "/bin/sh";
    spec.arguments = {"-c", script};
    spec.recordProcessGroup = record;
    return ChildProcess::start(spec, std::move(handlers));
}

bool contains(const std::vector<pid_t>& groups, pid_t group) {
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

std::vector<pid_t> groupsInFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    // Parsing without exceptions turns a missing or broken file into a value that is not an
    // object, so the result is an empty list.
    const auto document = nlohmann::json::parse(in, nullptr, false);
    std::vector<pid_t> groups;
    if (document.is_object() && document.contains("groups"))
        for (const auto& group : document["groups"]) groups.push_back(group["pgid"].get<pid_t>());
    return groups;
}

TEST(ProcessGroupRegistryTest, RecordsSurviveARestartUntilTheGroupEnds) {
    test::TempDir temp;
    const auto file = temp / "process-groups.json";
    Reaper reaper{startShell("sleep 300", false)};
    ASSERT_TRUE(reaper.child);
    const pid_t group = reaper.child->processGroup();

    ProcessGroupRegistry(file).record(group);

    // A fresh registry on the same file stands for the next run after a crash.
    ProcessGroupRegistry nextRun(file);
    EXPECT_TRUE(contains(nextRun.liveGroups(), group));
    EXPECT_TRUE(nextRun.ownsProcess(reaper.child->pid()));
    // The test process itself was never recorded, so the registry must not claim it.
    EXPECT_FALSE(nextRun.ownsProcess(::getpid()));

    reaper.child->stopAndWait();
    EXPECT_FALSE(contains(nextRun.liveGroups(), group));
    EXPECT_FALSE(contains(groupsInFile(file), group));
}

// A record is ours to end when it matches the live group and was made by this instance or
// by one that no longer runs; another running instance's groups are never ours.
TEST(ProcessGroupRegistryTest, RecordsOfAnotherLiveInstanceOrAnotherProcessAreNotOurs) {
    test::TempDir temp;
    Reaper reaper{startShell("sleep 300", false)};
    ASSERT_TRUE(reaper.child);
    const pid_t group = reaper.child->processGroup();
    const auto leader = ProcStat::read(group);
    ASSERT_TRUE(leader);
    const auto self = ProcStat::read(::getpid());
    ASSERT_TRUE(self);
    // Another instance that still runs, and one that has ended.
    Reaper otherInstance{startShell("sleep 300", false)};
    ASSERT_TRUE(otherInstance.child);
    const auto other = ProcStat::read(otherInstance.child->pid());
    ASSERT_TRUE(other);
    auto endedInstance = startShell("exit 0", false);
    ASSERT_TRUE(endedInstance);
    // Waiting first makes sure that this instance has ended before its pid is used as the owner of
    // a record.
    endedInstance->wait();
    const pid_t endedPid = endedInstance->pid();

    // Owned and live are separate answers: the group of another running instance is live but not
    // owned. A record that does not match the boot or the leader's start time is neither, since
    // its pid may now belong to an unrelated process.
    struct Case {
        const char* name;
        std::string bootId;
        unsigned long long leaderStartTime;
        // A pid alone does not identify an owner, because pids are reused; pid and start time
        // together do. With start time 500 on record and 499 in /proc, the recorded instance is
        // gone and its group may be taken over.
        std::optional<std::pair<pid_t, unsigned long long>> owner;
        bool owned;
        bool live;
    };
    const std::string boot = ProcStat::bootId();
    const Case cases[] = {
        {"this instance's", boot, leader->startTime, {{::getpid(), self->startTime}}, true, true},
        {"a reused pid",
         boot,
         leader->startTime + 1,
         {{::getpid(), self->startTime}},
         false,
         false},
        {"an earlier boot",
         "0a0a0a0a-0000-0000-0000-000000000000",
         leader->startTime,
         {{::getpid(), self->startTime}},
         false,
         false},
        {"another running instance's",
         boot,
         leader->startTime,
         {{other->pid, other->startTime}},
         false,
         true},
        {"an ended instance's",
         boot,
         leader->startTime,
         {{endedPid, other->startTime + 1}},
         true,
         true},
        {"an instance whose pid came back",
         boot,
         leader->startTime,
         {{other->pid, other->startTime + 1}},
         true,
         true},
        {"a record without its instance", boot, leader->startTime, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own file, so whatever one registry writes there cannot affect the next
        // case.
        const auto file = temp / (std::string(c.name) + ".json");
        nlohmann::json entry = {{"pgid", group}, {"leaderStartTime", c.leaderStartTime}};
        // Without an owner both keys are left out of the entry, rather than written as null.
        if (c.owner) {
            entry["ownerPid"] = c.owner->first;
            entry["ownerStartTime"] = c.owner->second;
        }
        // The inner braces hold a single object, not a name and a value, so the JSON library makes
        // an array with one entry of them.
        nlohmann::json document = {{"bootId", c.bootId}, {"groups", {entry}}};
        test::writeFile(file, document.dump());
        ProcessGroupRegistry registry(file);
        EXPECT_EQ(registry.ownsProcess(reaper.child->pid()), c.owned);
        EXPECT_EQ(contains(registry.liveGroups(), group), c.live);
    }
}

TEST(ProcessGroupRegistryTest, RecordedChildrenAreKeptWhileAnyMemberLives) {
    // Children started with record true are looked up in this shared registry, so the test uses it
    // instead of one on a temporary file.
    auto& registry = ProcessGroupRegistry::shared();
    EXPECT_EQ(registry.file(), XdgPaths::appStateDir() / "process-groups.json");

    // A child that ends by itself is forgotten by the time its end is reported.
    auto quick = startShell("exit 0", true);
    ASSERT_TRUE(quick);
    quick->wait();
    EXPECT_FALSE(contains(groupsInFile(registry.file()), quick->processGroup()));

    // The leader leaves a member behind: the group is still ours.
    struct Line {
        std::mutex mutex;
        std::condition_variable changed;
        std::string text;
    };
    // The handler shares ownership of the line, so output that arrives after the test has returned
    // still has somewhere to go.
    auto line = std::make_shared<Line>();
    ChildProcess::Handlers handlers;
    handlers.onStdout = [line](const std::string& chunk) {
        std::lock_guard lock(line->mutex);
        line->text += chunk;
        line->changed.notify_all();
    };
    // The shell prints the pid of its background sleep and exits. Without job control the sleep
    // stays in the shell's process group, so the group outlives its leader.
    Reaper reaper{startShell("sleep 300 & echo $!", true, handlers)};
    ASSERT_TRUE(reaper.child);
    const pid_t group = reaper.child->processGroup();
    pid_t member = 0;
    {
        std::unique_lock lock(line->mutex);
        // Waiting for the line feed keeps a pid that arrived in two chunks from being read half.
        line->changed.wait_for(lock, 20s,
                               [&] { return line->text.find('\n') != std::string::npos; });
        member = std::atoi(line->text.c_str());
    }
    // If nothing arrived in time, atoi gives 0 and the test stops here, before 0 is used as a pid.
    ASSERT_GT(member, 0);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !reaper.child->isRunning(); }, 20s));

    EXPECT_TRUE(contains(registry.liveGroups(), group));
    EXPECT_TRUE(registry.ownsProcess(member));
    EXPECT_TRUE(contains(groupsInFile(registry.file()), group));

    // The leader has already ended, so this call must still reach the remaining member through the
    // group.
    reaper.child->stopAndWait();
    EXPECT_FALSE(registry.ownsProcess(member));
    EXPECT_FALSE(contains(groupsInFile(registry.file()), group));
}

}  // namespace
}  // namespace vantry
