/*
 * Drives GitManager against real repositories in temporary folders, and its parsers with literal
 * text. In most tests the fixture prepares a repository through GitRunner, hands the folder to a
 * manager and runs the main loop until signalChanged reports a finished refresh; only then are the
 * published values read. A loopback server that doesn't reply stands in for a dead origin, and a
 * git trace file shows which commands ran. The git identity lives in the process environment,
 * which all tests share, and this affects the order of the tests.
 */
#include "git/git_manager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/debug_log.h"
#include "platform/git_runner.h"
#include "platform/thread_pool.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The limit for a single wait. It has to stay well above the 1 s git timeout used below, or a
// stalled fetch would look like a refresh that was never published.
constexpr auto kDeadline = 30s;

using Row = std::tuple<std::string, int, int>;

// Leaves out ids and flags so that a whole list fits one EXPECT_EQ. The order is kept, so the
// comparison checks the sorting too.
std::vector<Row> rowsOf(const std::vector<ChangedFile>& files) {
    std::vector<Row> rows;
    for (const auto& file : files) rows.emplace_back(file.path, file.added, file.removed);
    return rows;
}

// A new listing gives the same file a new id, so equal ids mean that the same entries were handed
// out again.
std::vector<std::string> idsOf(const std::vector<ChangedFile>& files) {
    std::vector<std::string> ids;
    for (const auto& file : files) ids.push_back(file.id);
    return ids;
}

std::string logText() { return test::readFile(DebugLogSink::shared().path()); }

// An origin that never answers: a loopback listener that accepts every connection, reads
// what it is sent and replies nothing until told to hang up.
class SilentOrigin {
  public:
    SilentOrigin() {
        // Close-on-exec keeps the socket out of the git processes started by this program. A copy
        // inherited by one of them would hold the port open after it is closed here.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port is left at 0, so the system picks a free one. getsockname then writes the
        // chosen port into this same structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 64) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback listener");
        port_ = ntohs(address.sin_port);
        // Started last: the socket is listening and port_ is set, so url() is valid as soon as the
        // constructor returns.
        thread_ = std::thread([this] { serve(); });
    }
    // The join has to come before the loop, because connections_ belongs to the serving thread and
    // has no lock. That thread sees stopping_ at the start of its next round, and poll holds a
    // round up for at most 20 ms.
    ~SilentOrigin() {
        stopping_ = true;
        thread_.join();
        for (int connection : connections_) ::close(connection);
        ::close(listener_);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/repo.git"; }
    // A running total that doesn't fall when a connection closes, so it tells how many connections
    // there have been since the start.
    int accepted() const { return accepted_; }
    // The number held at the end of the serving thread's latest round. It can lag slightly, so
    // wait for a value instead of reading it once.
    int open() const { return open_; }
    // Closes every connection held now: the git waiting on it fails at once.
    void hangUp() { hangUpRequested_ = true; }

  private:
    // Each round polls, accepts at most one connection, drops those whose peer has gone, carries
    // out a hang-up request and then publishes the count. The poll timeout makes sure that the two
    // flags are noticed without any traffic.
    void serve() {
        while (!stopping_) {
            // Slot 0 is the listener, so the connections start at index 1. The list is a snapshot:
            // a connection accepted in this round is first looked at in the next, and close() can
            // erase from connections_ while this list is being walked.
            std::vector<pollfd> watched = {{listener_, POLLIN, 0}};
            for (int connection : connections_) watched.push_back({connection, POLLIN, 0});
            ::poll(watched.data(), watched.size(), 20);
            if (watched[0].revents & POLLIN) {
                // An accepted socket doesn't take over the listener's close-on-exec flag, so it is
                // asked for again.
                const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    connections_.push_back(connection);
                    ++accepted_;
                }
            }
            for (size_t i = 1; i < watched.size(); ++i) {
                if (!(watched[i].revents & (POLLIN | POLLHUP))) continue;
                char buffer[4096];
                // The request is read and thrown away. A result of 0 means that the peer closed
                // and a negative one that reading failed; both drop the connection. This is how
                // the death of a git process becomes visible in open().
                if (::recv(watched[i].fd, buffer, sizeof(buffer), 0) <= 0) close(watched[i].fd);
            }
            // Reads and clears the request in one step, so a call to hangUp() takes effect once
            // and connections made afterwards are kept.
            if (hangUpRequested_.exchange(false)) {
                // Walks a copy, because close() erases from connections_.
                for (int connection : std::vector<int>(connections_)) close(connection);
            }
            open_ = static_cast<int>(connections_.size());
        }
    }
    // Hides the system call of the same name within the class, which is why the destructor writes
    // ::close for the plain call.
    void close(int connection) {
        ::close(connection);
        std::erase(connections_, connection);
    }

    int listener_ = -1;
    int port_ = 0;
    std::vector<int> connections_;  // the serving thread's
    std::atomic<int> accepted_{0};
    std::atomic<int> open_{0};
    std::atomic<bool> hangUpRequested_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Records the git commands of a manager given its environment (git's own trace), so a test
// can tell which commands a refresh ran and in what order.
class GitTrace {
  public:
    explicit GitTrace(const fs::path& folder) : file_(folder / "git-trace.log") {}

    // Given an absolute path, git appends its trace to that file. The variable goes to the manager
    // alone, so the git commands of a test's own set-up are not recorded.
    std::map<std::string, std::string> environment() const { return {{"GIT_TRACE", file_}}; }
    // Forgets the commands recorded so far.
    void clear() const { test::writeFile(file_, ""); }

    // The commands of the status refresh, leaving out the helpers git itself starts during
    // a fetch (upload-pack, connectivity checks, maintenance).
    std::vector<std::string> statusCommands() const {
        // The prefix for rev-list includes --left-right, because the connectivity check of a fetch
        // runs rev-list as well. No two prefixes match the same command, so a command is added at
        // most once.
        static const std::vector<std::string> prefixes = {
            "git rev-parse ", "git remote ", "git fetch ", "git rev-list --left-right ",
            "git status ",    "git diff "};
        // Git writes such a line when a built-in command starts. For "trace: built-in: git status
        // --porcelain" the part kept is "git status --porcelain"; trace lines of other kinds, such
        // as those announcing a child process, lack the marker and are skipped.
        const std::string marker = "trace: built-in: ";
        std::vector<std::string> commands;
        std::istringstream in(test::readFile(file_));
        for (std::string line; std::getline(in, line);) {
            const auto at = line.find(marker);
            if (at == std::string::npos) continue;
            const std::string command = line.substr(at + marker.size());
            for (const auto& prefix : prefixes)
                if (command.rfind(prefix, 0) == 0) commands.push_back(command);
        }
        return commands;
    }

  private:
    fs::path file_;
};

// GoogleTest builds a new fixture object for each test, so each one starts with a temporary folder
// of its own. The helpers set repositories up through GitRunner directly, and the manager under
// test is not involved.
class GitManagerTest : public testing::Test {
  protected:
    // Runs once, before the first test of the suite. The final argument 1 replaces values that are
    // already set, so the commits carry the same identity on every machine.
    static void SetUpTestSuite() {
        // A fresh machine has no git identity; commits made here name one through the
        // environment.
        ::setenv("GIT_AUTHOR_NAME", "Vantry Test", 1);
        ::setenv("GIT_AUTHOR_EMAIL", "test@vantry.invalid", 1);
        ::setenv("GIT_COMMITTER_NAME", "Vantry Test", 1);
        ::setenv("GIT_COMMITTER_EMAIL", "test@vantry.invalid", 1);
    }

    void SetUp() override { test::runMainLoopFor(1ms); }  // this thread is the main thread

    // Runs git for a test's own set-up; a failure fails the test unless it is expected.
    static std::string git(const fs::path& folder, const std::vector<std::string>& arguments,
                           bool mayFail = false) {
        const auto result = GitRunner::run(arguments, folder.string());
        if (!mayFail) {
            std::string line = "git";
            for (const auto& argument : arguments) line += " " + argument;
            EXPECT_EQ(result.exitStatus, 0) << line << "\n" << result.combinedText();
        }
        return result.combinedText();
    }

    // Names the first branch, because git's default depends on the machine's configuration and the
    // tests compare with "main".
    static void initRepository(const fs::path& folder) {
        fs::create_directories(folder);
        git(folder, {"init", "-q", "-b", "main"});
    }

    static void commitAll(const fs::path& folder, const std::string& message) {
        git(folder, {"add", "-A"});
        git(folder, {"commit", "-q", "-m", message});
    }

    // A repository with one commit.
    static void initWithCommit(const fs::path& folder) {
        initRepository(folder);
        test::writeFile(folder / "README.md", "hello\n");
        commitAll(folder, "first");
    }

    // Runs the action (which starts a refresh) and the main loop until the refresh has
    // been published.
    template <typename Action>
    static bool publishes(GitManager& manager, Action action) {
        // The handler is connected before the action runs, so that no signal can slip past. It
        // holds a reference to this local counter and must be disconnected before the function
        // returns, or a later refresh would write to a variable that is gone.
        int published = 0;
        auto connection = manager.signalChanged().connect([&] { ++published; });
        action();
        const bool done = test::runMainLoopUntil([&] { return published > 0; }, kDeadline);
        connection.disconnect();
        return done;
    }

    // Setting the path starts a refresh by itself, so no call to refreshStatus is needed.
    static bool open(GitManager& manager, const fs::path& folder) {
        return publishes(manager, [&] { manager.setProjectPath(folder.string()); });
    }

    static bool refresh(GitManager& manager) {
        return publishes(manager, [&] { manager.refreshStatus(); });
    }

    static std::vector<ChangedFile> changedFiles(GitManager& manager) {
        // Tells an empty answer from no answer yet. The answer may come during the call, from the
        // cache, or later through the main loop, and the wait below handles both.
        std::optional<std::vector<ChangedFile>> files;
        manager.getChangedFiles([&](std::vector<ChangedFile> list) { files = std::move(list); });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return files.has_value(); }, kDeadline));
        return files.value_or(std::vector<ChangedFile>{});
    }

    static std::shared_ptr<GitManager> openedManager(const fs::path& folder,
                                                     GitManager::Options options = {}) {
        auto manager = std::make_shared<GitManager>(std::move(options));
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        // On success the first refresh has been published, so callers can read the state straight
        // away.
        EXPECT_TRUE(open(*manager, folder));
        return manager;
    }

    test::TempDir temp;
};

TEST_F(GitManagerTest, StartsEmptyAndSaysSoInTheLog) {
    auto manager = std::make_shared<GitManager>();
    EXPECT_EQ(manager->currentBranch(), "");
    EXPECT_EQ(manager->syncStatus().ahead, 0);
    EXPECT_EQ(manager->syncStatus().behind, 0);
    EXPECT_FALSE(manager->syncStatus().hasRemote);
    EXPECT_FALSE(manager->hasUncommittedChanges());
    EXPECT_FALSE(manager->isOperationInProgress());
    EXPECT_FALSE(manager->lastOperationMessage().has_value());
    EXPECT_FALSE(manager->hasConflicts());
    EXPECT_FALSE(manager->projectPath().has_value());
    EXPECT_NE(logText().find("[GitManager] Initialized"), std::string::npos);
}

TEST_F(GitManagerTest, WithoutAProjectNothingRunsAndTheListIsEmptyAtOnce) {
    auto manager = std::make_shared<GitManager>();
    int published = 0;
    manager->signalChanged().connect([&] { ++published; });

    manager->setProjectPath(std::nullopt);
    manager->refreshStatus();
    std::optional<std::vector<ChangedFile>> files;
    manager->getChangedFiles([&](std::vector<ChangedFile> list) { files = std::move(list); });

    // Stops the test on failure, since the next line dereferences the optional.
    ASSERT_TRUE(files.has_value()) << "answered before getChangedFiles returned";
    EXPECT_TRUE(files->empty());
    EXPECT_FALSE(manager->projectPath().has_value());
    // A signal that should not come can't be waited for, so the main loop runs for a while to give
    // a wrong one time to arrive.
    test::runMainLoopFor(200ms);
    EXPECT_EQ(published, 0);
}

// Covers three outcomes: git ran and succeeded, git ran and reported an error, and git could not
// be started because its working folder is missing. started tells the last two apart, while
// succeeded() is false for both.
TEST_F(GitManagerTest, RunGitKeepsBothStreamsAndTheExitStatusAndLogsALaunchFailure) {
    initWithCommit(temp / "repo");
    const std::string folder = (temp / "repo").string();

    const auto branch = GitManager::runGit({"rev-parse", "--abbrev-ref", "HEAD"}, folder);
    EXPECT_TRUE(branch.succeeded());
    EXPECT_EQ(branch.standardOutput, "main\n");
    const auto failed = GitManager::runGit({"checkout", "no-such-branch"}, folder);
    EXPECT_TRUE(failed.started);
    EXPECT_FALSE(failed.succeeded());
    EXPECT_NE(failed.exitStatus, 0);
    EXPECT_EQ(failed.standardOutput, "");
    EXPECT_NE(failed.standardError.find("error:"), std::string::npos);

    const auto missing = GitManager::runGit({"status"}, (temp / "missing").string());
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.succeeded());
    EXPECT_NE(logText().find("[GitManager] Git error: "), std::string::npos);
}

// The second clone pushes a commit that the first has not heard of, so "behind" can become 1 only
// through the manager's own fetch. A local commit then makes the two branches differ by one each
// way.
TEST_F(GitManagerTest, AheadAndBehindAgainstOrigin) {
    const auto remote = temp / "remote.git";
    fs::create_directories(remote);
    git(remote, {"init", "-q", "--bare", "-b", "main"});
    const auto first = temp / "first";
    const auto second = temp / "second";
    // The remote has no commits yet, so this clone's exit status is not checked.
    git(temp.path(), {"clone", "-q", remote.string(), first.string()}, true);
    test::writeFile(first / "README.md", "hello\n");
    commitAll(first, "first");
    git(first, {"push", "-q", "-u", "origin", "main"});
    git(temp.path(), {"clone", "-q", remote.string(), second.string()});
    test::writeFile(second / "b.txt", "from the second clone\n");
    commitAll(second, "second");
    git(second, {"push", "-q", "origin", "main"});

    const GitTrace trace(temp.path());
    GitManager::Options options;
    options.gitEnvironment = trace.environment();
    auto manager = openedManager(first, options);
    EXPECT_EQ(manager->currentBranch(), "main");
    EXPECT_TRUE(manager->syncStatus().hasRemote);
    EXPECT_EQ(manager->syncStatus().ahead, 0);
    EXPECT_EQ(manager->syncStatus().behind, 1) << "the fetch brought the other clone's commit";
    EXPECT_FALSE(manager->hasUncommittedChanges());
    EXPECT_FALSE(manager->hasConflicts());

    test::writeFile(first / "a.txt", "local\n");
    commitAll(first, "local");
    {
        // Drops the commands of the first refresh, so the list below belongs to exactly one. It is
        // compared whole: a step that is added, dropped or moved fails here.
        trace.clear();
        ASSERT_TRUE(refresh(*manager));
        EXPECT_EQ(
            trace.statusCommands(),
            (std::vector<std::string>{
                "git rev-parse --abbrev-ref HEAD", "git remote -v",
                "git fetch --no-write-fetch-head origin", "git rev-parse --abbrev-ref HEAD",
                "git rev-list --left-right --count main...origin/main", "git status --porcelain",
                // The tree is as committed: no file can show both versions, and nothing
                // looks for them.
                "git diff --no-ext-diff --no-color --name-only --diff-filter=U"}));
    }
    // In main...origin/main the left count is what only main has, here the commit "local", and the
    // right count what only origin/main has, the other clone's commit.
    EXPECT_EQ(manager->syncStatus().ahead, 1);
    EXPECT_EQ(manager->syncStatus().behind, 1);
    EXPECT_TRUE(manager->syncStatus().hasRemote);
    // FETCH_HEAD belongs to a pull that may run at the same time.
    EXPECT_FALSE(fs::exists(first / ".git/FETCH_HEAD"));
}

// The word is looked for in the whole text of "git remote -v", URLs included. In the third row the
// remote is called upstream, but its folder origin-mirror.git is enough to start a fetch from
// origin. The listing shows full paths, so the second row relies on a temporary folder whose path
// doesn't contain that word.
TEST_F(GitManagerTest, OnlyARemoteListingThatMentionsOriginLeadsToAFetch) {
    struct Case {
        const char* name;
        std::optional<std::string> upstreamFolder;  // a remote named "upstream", if any
        bool hasRemote;
    };
    const std::vector<Case> cases = {
        {"no remotes", std::nullopt, false},
        {"a remote of another name", "mirror.git", false},
        {"another remote whose URL mentions origin", "origin-mirror.git", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto repo = dir / "repo";
        initWithCommit(repo);
        if (c.upstreamFolder) {
            const auto upstream = dir / *c.upstreamFolder;
            fs::create_directories(upstream);
            git(upstream, {"init", "-q", "--bare", "-b", "main"});
            git(repo, {"remote", "add", "upstream", upstream.string()});
        }

        const GitTrace trace(dir.path());
        GitManager::Options options;
        options.gitEnvironment = trace.environment();
        auto manager = std::make_shared<GitManager>(options);
        ASSERT_TRUE(open(*manager, repo));

        EXPECT_EQ(manager->currentBranch(), "main");
        EXPECT_EQ(manager->syncStatus().hasRemote, c.hasRemote);
        EXPECT_EQ(manager->syncStatus().ahead, 0);
        EXPECT_EQ(manager->syncStatus().behind, 0);
        // Built from a common start, a middle part for rows that count as having a remote, and a
        // common end.
        std::vector<std::string> expected = {"git rev-parse --abbrev-ref HEAD", "git remote -v"};
        if (c.hasRemote) {
            // The fetch and the comparison run and fail quietly.
            expected.insert(
                expected.end(),
                {"git fetch --no-write-fetch-head origin", "git rev-parse --abbrev-ref HEAD",
                 "git rev-list --left-right --count main...origin/main"});
        }
        expected.insert(expected.end(),
                        {"git status --porcelain",
                         "git diff --no-ext-diff --no-color --name-only --diff-filter=U"});
        EXPECT_EQ(trace.statusCommands(), expected);
    }
}

// There is no origin/feature to compare with, so both counts stay 0 although the branch has a
// commit of its own. A zero for "ahead" therefore doesn't prove that everything was pushed, while
// hasRemote is still true.
TEST_F(GitManagerTest, ABranchNeverPushedHasNothingToCompareWith) {
    const auto remote = temp / "remote.git";
    fs::create_directories(remote);
    git(remote, {"init", "-q", "--bare", "-b", "main"});
    const auto repo = temp / "repo";
    git(temp.path(), {"clone", "-q", remote.string(), repo.string()}, true);
    test::writeFile(repo / "README.md", "hello\n");
    commitAll(repo, "first");
    git(repo, {"push", "-q", "-u", "origin", "main"});
    git(repo, {"checkout", "-q", "-b", "feature"});
    test::writeFile(repo / "feature.txt", "new\n");
    commitAll(repo, "feature work");

    auto manager = openedManager(repo);
    EXPECT_EQ(manager->currentBranch(), "feature");
    EXPECT_TRUE(manager->syncStatus().hasRemote);
    EXPECT_EQ(manager->syncStatus().ahead, 0);
    EXPECT_EQ(manager->syncStatus().behind, 0);
}

TEST_F(GitManagerTest, AFetchThatStallsIsStoppedAndTheRefreshStillPublishes) {
    const auto repo = temp / "repo";
    initWithCommit(repo);
    git(repo, {"remote", "add", "origin", "ssh://stalled.invalid/repo.git"});
    // Git runs this command through a shell and adds the host and its arguments at the end. The
    // ":" does nothing and takes them up, so sleep sees just its 300. That is far longer than
    // kDeadline, so the refresh can publish in time only if the 1 s limit stops the fetch.
    GitManager::Options options;
    options.gitTimeout = 1s;
    // The connection never answers.
    options.gitEnvironment = {{"GIT_SSH_COMMAND", "sleep 300; :"}};
    auto manager = openedManager(repo, options);

    EXPECT_EQ(manager->currentBranch(), "main");
    // Comes from the listing of remotes and not from the fetch, so it is true although the fetch
    // was stopped.
    EXPECT_TRUE(manager->syncStatus().hasRemote);
    EXPECT_EQ(manager->syncStatus().ahead, 0);
    EXPECT_EQ(manager->syncStatus().behind, 0);
    EXPECT_NE(logText().find("[GitManager] Git stopped after 1 s: git fetch"), std::string::npos);
}

// Each batch of file changes asks for a refresh; with an origin that never answers, the
// fetches must neither pile up nor take the workers that every other service shares.
TEST_F(GitManagerTest, RefreshesWaitingOnASilentOriginRunOneAtATimeAndLeaveThePoolFree) {
    SilentOrigin origin;
    const auto repo = temp / "repo";
    initWithCommit(repo);
    git(repo, {"remote", "add", "origin", origin.url()});
    GitManager::Options options;
    options.gitTimeout = 10min;  // only the origin or the manager's end stops a fetch here
    auto manager = std::make_shared<GitManager>(options);
    int published = 0;
    manager->signalChanged().connect([&] { ++published; });

    manager->setProjectPath(repo.string());
    // Waits until the first fetch is connected, so that the sixteen requests below surely arrive
    // while a refresh is running.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return origin.accepted() == 1; }, kDeadline));
    for (int batch = 0; batch < 16; ++batch) manager->refreshStatus();

    // Eight small jobs have to finish while the fetch is still waiting. They hold a reference to
    // this counter, which is why the test waits for all of them.
    std::atomic<int> ran{0};
    for (int work = 0; work < 8; ++work) ThreadPool::shared().run([&ran] { ++ran; });
    EXPECT_TRUE(test::runMainLoopUntil([&] { return ran == 8; }, kDeadline))
        << "the shared pool is held by git";
    EXPECT_EQ(origin.accepted(), 1) << "refreshes ran side by side";

    // The sixteen requests become one more refresh, which starts once the first has published.
    origin.hangUp();
    // The hang-up makes the first fetch fail, its refresh publishes, and the one that was waiting
    // connects. At this point that second refresh is held by the origin again, so exactly one
    // signal has been sent.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return origin.accepted() == 2; }, kDeadline));
    EXPECT_EQ(published, 1);
    origin.hangUp();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return published == 2; }, kDeadline));
    EXPECT_EQ(manager->currentBranch(), "main");
    EXPECT_TRUE(manager->syncStatus().hasRemote);
    // Still two connections after both refreshes have published: the sixteen requests did not each
    // cause a fetch.
    EXPECT_EQ(origin.accepted(), 2);

    // A manager released while its fetch waits stops that fetch.
    manager->refreshStatus();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return origin.accepted() == 3; }, kDeadline));
    // Nothing calls hangUp() this time and the git timeout is ten minutes, so open() can reach 0
    // within the deadline only if the release ends the git process and with it the connection.
    manager.reset();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return origin.open() == 0; }, kDeadline));
}

TEST_F(GitManagerTest, UncommittedChangesAndConflicts) {
    const auto repo = temp / "repo";
    initWithCommit(repo);
    auto manager = openedManager(repo);
    EXPECT_FALSE(manager->hasUncommittedChanges());
    EXPECT_FALSE(manager->hasConflicts());

    test::writeFile(repo / "untracked.txt", "new\n");
    ASSERT_TRUE(refresh(*manager));
    EXPECT_TRUE(manager->hasUncommittedChanges()) << "an untracked file counts";
    EXPECT_FALSE(manager->hasConflicts());
    // Removed before the switch of branches, because commitAll stages everything and would put
    // this file into the commit on "other".
    fs::remove(repo / "untracked.txt");

    git(repo, {"checkout", "-q", "-b", "other"});
    test::writeFile(repo / "README.md", "theirs\n");
    commitAll(repo, "theirs");
    git(repo, {"checkout", "-q", "main"});
    test::writeFile(repo / "README.md", "ours\n");
    commitAll(repo, "ours");
    // Both branches replaced the one line of README.md, so the merge stops with the file unmerged.
    // Git reports this as a failure, which is what the test wants here.
    git(repo, {"merge", "other"}, true);

    ASSERT_TRUE(refresh(*manager));
    EXPECT_TRUE(manager->hasUncommittedChanges());
    EXPECT_TRUE(manager->hasConflicts());
}

// Git can't list the changes of a repository whose index is damaged: that is no sign of a
// project in sync, and the listing says why.
TEST_F(GitManagerTest, ADamagedIndexIsNotShownAsInSync) {
    const auto repo = temp / "repo";
    initWithCommit(repo);
    test::writeFile(repo / "README.md", "edited\n");
    // Begins with the signature of a real index but is much too short to be one, so git refuses to
    // read it.
    test::writeFile(repo / ".git/index", "DIRC damaged");
    auto manager = openedManager(repo);
    // When the status can't be read, the manager answers "changed": unknown must not look like
    // clean.
    EXPECT_TRUE(manager->hasUncommittedChanges());

    std::optional<ChangedFilesListing> listing;
    // Unlike getChangedFiles, this call hands over a listing with a failure field, so a caller can
    // tell "no changes" from "could not look".
    manager->listChangedFiles([&](ChangedFilesListing answer) { listing = std::move(answer); });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return listing.has_value(); }, kDeadline));
    EXPECT_TRUE(listing->failure.has_value());
}

// Outside a repository the branch name stays empty, and on a detached checkout git itself answers
// "HEAD". Git searches the parent folders too, so the first half needs a temporary folder that
// doesn't lie inside some repository.
TEST_F(GitManagerTest, FoldersGitCannotNameABranchFor) {
    const auto plain = temp / "plain";
    fs::create_directories(plain);
    auto outside = openedManager(plain);
    EXPECT_EQ(outside->currentBranch(), "") << "git's complaint goes to standard error";
    EXPECT_FALSE(outside->syncStatus().hasRemote);
    EXPECT_FALSE(outside->hasUncommittedChanges());
    EXPECT_FALSE(outside->hasConflicts());

    const auto repo = temp / "repo";
    initWithCommit(repo);
    git(repo, {"checkout", "-q", "--detach"});
    EXPECT_EQ(openedManager(repo)->currentBranch(), "HEAD");
}

// The path starts one refresh, and the request made right after it is kept for a second one.
// Requests that arrive during a refresh are merged, but they are not lost.
TEST_F(GitManagerTest, TwoQuickRefreshesBothPublish) {
    const auto repo = temp / "repo";
    initWithCommit(repo);
    auto manager = std::make_shared<GitManager>();
    int published = 0;
    manager->signalChanged().connect([&] { ++published; });

    manager->setProjectPath(repo.string());
    manager->refreshStatus();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return published == 2; }, kDeadline));
    EXPECT_EQ(manager->currentBranch(), "main");
}

TEST_F(GitManagerTest, ChangedFilesListsNumstatAndUntrackedFilesSortedByPath) {
    const auto repo = temp / "repo";
    initRepository(repo);
    test::writeFile(repo / "README.md", "hello\n");
    test::writeFile(repo / "package.json", "{\n  \"a\": 1\n}\n");
    // This file and the next differ only in case, so the test needs a file system that tells them
    // apart. They also show that sorting goes by bytes, with "A" before "a".
    test::writeFile(repo / "src/App.tsx", "a\n");
    test::writeFile(repo / "src/app.tsx", "b\n");
    // The length is passed because the text contains zero bytes, and without it the string would
    // end at the first one. Those zero bytes also make git treat the file as binary.
    test::writeFile(repo / "logo.png", std::string("\x89PNG\0\0\x01", 7));
    test::writeFile(repo / "old.txt", "one\ntwo\nthree\nfour\n");
    commitAll(repo, "first");

    test::writeFile(repo / "README.md", "hello\nworld\n");
    // Both braces stay as they were, one line goes and two come, hence the expected 2 and 1.
    test::writeFile(repo / "package.json", "{\n  \"b\": 2,\n  \"c\": 3\n}\n");
    fs::remove(repo / "src/App.tsx");
    test::writeFile(repo / "src/app.tsx", "b\nc\nd\n");
    test::writeFile(repo / "logo.png", std::string("\x89PNG\0\0\x02", 7));
    test::writeFile(repo / "src/new.ts", "1\n2\n3\n");
    git(repo, {"add", "src/new.ts"});
    git(repo, {"mv", "old.txt", "renamed.txt"});
    test::writeFile(repo / "notes.txt", "one\ntwo\nthree\nfour\nfive\n");
    test::writeFile(repo / "drafts/a.md", "draft\n");

    auto manager = openedManager(repo);
    const auto files = changedFiles(*manager);
    EXPECT_EQ(rowsOf(files), (std::vector<Row>{
                                 {"README.md", 1, 0},
                                 {"drafts/", 1, 0},    // an untracked folder, as git names it
                                 {"logo.png", 0, 0},   // binary: git prints "-" for the counts
                                 {"notes.txt", 1, 0},  // untracked: one line whatever its length
                                 {"package.json", 2, 1},
                                 {"renamed.txt", 0, 0},  // under its new name
                                 {"src/App.tsx", 0, 1},
                                 {"src/app.tsx", 2, 0},
                                 {"src/new.ts", 3, 0},  // staged: counted, not untracked
                             }));
    // The set drops duplicates, so equal sizes mean that no two entries share an id.
    const auto ids = idsOf(files);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    for (const auto& id : ids) EXPECT_FALSE(id.empty());
}

TEST_F(GitManagerTest, EveryFileNameIsListedAsItselfTrackedOrNot) {
    // In its normal output git quotes names with such characters, so they come through unchanged
    // only if its records are read as raw bytes. The name with "\xc3\xbc" is written in two pieces
    // because a hex escape takes in every hex digit that follows, and the "be" of "ber" would
    // become part of it.
    const std::vector<std::string> names = {
        "with space.txt",
        "new\nline.txt",
        "tab\there.txt",
        "say \"hi\".txt",
        "caf\xe9.txt",
        "\xc3\xbc"
        "ber.txt",
        "back\\slash.txt",
        "app/[id]/page.tsx",
    };
    const auto repo = temp / "repo";
    initRepository(repo);
    for (const auto& name : names) test::writeFile(repo / name, "before\n");
    commitAll(repo, "names");
    std::vector<Row> expected;
    for (const auto& name : names) {
        test::writeFile(repo / name, "after\nmore\n");
        // One line is replaced by two: 2 added, 1 removed.
        expected.emplace_back(name, 2, 1);
    }
    // Git's short status writes a rename as "old -> new", so this name must not be split at the
    // arrow.
    test::writeFile(repo / "u -> v.js", "untracked\n");
    expected.emplace_back("u -> v.js", 1, 0);
    // Tuples compare by their first member, and the paths differ, so this is the byte order of the
    // paths.
    std::sort(expected.begin(), expected.end());

    auto manager = openedManager(repo);
    EXPECT_EQ(rowsOf(changedFiles(*manager)), expected);
}

// Without a commit there is nothing to compare files with. Each untracked file counts as one added
// line, and a folder holding nothing but untracked files is one entry with a slash at its end.
TEST_F(GitManagerTest, ARepositoryWithoutCommitsListsOnlyItsUntrackedFiles) {
    const auto repo = temp / "repo";
    initRepository(repo);
    test::writeFile(repo / "b.txt", "b\nb\n");
    test::writeFile(repo / "a.txt", "a\n");
    test::writeFile(repo / "dir/c.txt", "c\n");

    auto manager = openedManager(repo);
    EXPECT_EQ(rowsOf(changedFiles(*manager)),
              (std::vector<Row>{{"a.txt", 1, 0}, {"b.txt", 1, 0}, {"dir/", 1, 0}}));
}

TEST_F(GitManagerTest, AFreshListIsServedFromTheCacheUntilItIsFiveSecondsOld) {
    const auto repo = temp / "repo";
    initWithCommit(repo);
    test::writeFile(repo / "notes.txt", "x\n");
    // The manager's time stands still unless the test moves it, so no real waiting is needed. The
    // lambda holds its own share of the value, which therefore lives as long as the manager can
    // ask for it.
    auto clock =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    GitManager::Options options;
    options.clock = [clock] { return *clock; };
    auto manager = openedManager(repo, options);

    const auto first = changedFiles(*manager);
    ASSERT_EQ(rowsOf(first), (std::vector<Row>{{"notes.txt", 1, 0}}));
    // Written without a refresh, so nothing tells the manager of it. The cached list must still
    // lack this file.
    test::writeFile(repo / "later.txt", "y\n");

    *clock += 4900ms;
    std::optional<std::vector<ChangedFile>> cached;
    manager->getChangedFiles([&](std::vector<ChangedFile> list) { cached = std::move(list); });
    ASSERT_TRUE(cached.has_value()) << "a fresh cache answers before getChangedFiles returns";
    EXPECT_EQ(idsOf(*cached), idsOf(first)) << "the same entries, no new listing";
    EXPECT_EQ(rowsOf(*cached), rowsOf(first));

    *clock += 100ms;
    // The clock now stands 4900 + 100 = 5000 ms after the first listing, and the cache is already
    // stale. An age of exactly five seconds is too old.
    std::optional<std::vector<ChangedFile>> relisted;
    manager->getChangedFiles([&](std::vector<ChangedFile> list) { relisted = std::move(list); });
    EXPECT_FALSE(relisted.has_value()) << "a stale cache is listed again in the background";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return relisted.has_value(); }, kDeadline));
    EXPECT_EQ(rowsOf(*relisted), (std::vector<Row>{{"later.txt", 1, 0}, {"notes.txt", 1, 0}}));
    // Both entries are notes.txt, the last one now and the only one before; the new listing gave
    // it a new id.
    EXPECT_NE(relisted->back().id, first.front().id);
}

// A refresh that finds the tree changed (clean to changed, or back) drops the list made
// before: within its five seconds it would still say the tree is as it was.
TEST_F(GitManagerTest, ARefreshThatSeesTheTreeChangeDropsTheCachedList) {
    const auto repo = temp / "repo";
    initWithCommit(repo);
    // This clock is not moved in the test, so the cached list can't grow too old. If a later list
    // is right, the refresh must have dropped the earlier one.
    auto clock =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    GitManager::Options options;
    options.clock = [clock] { return *clock; };
    auto manager = openedManager(repo, options);
    // Puts an empty list into the cache, which would be wrong once notes.txt exists.
    ASSERT_TRUE(changedFiles(*manager).empty());

    test::writeFile(repo / "notes.txt", "x\n");
    ASSERT_TRUE(refresh(*manager));
    ASSERT_TRUE(manager->hasUncommittedChanges());
    EXPECT_EQ(rowsOf(changedFiles(*manager)), (std::vector<Row>{{"notes.txt", 1, 0}}));

    fs::remove(repo / "notes.txt");
    ASSERT_TRUE(refresh(*manager));
    ASSERT_FALSE(manager->hasUncommittedChanges());
    EXPECT_TRUE(changedFiles(*manager).empty());
}

TEST(GitManagerParsing, ChangedFilesFromNumstatAndPorcelain) {
    using namespace std::string_literals;
    // Entries of "status --porcelain=v2 -z".
    const auto changed = [](const std::string& xy, const std::string& path,
                            const std::string& sub = "N...") {
        // Eight fields separated by blanks come before the path, which itself may contain blanks,
        // so it has to be taken as the whole rest up to the zero byte. The modes and object names
        // are mere filler.
        return "1 " + xy + " " + sub + " 100644 100644 100644 0000 0000 " + path + '\0';
    };
    const auto untracked = [](const std::string& path) { return "? " + path + '\0'; };
    struct Case {
        const char* name;
        std::string numstat;
        std::string porcelain;
        std::vector<Row> expected;
    };
    // Literals with zero bytes inside carry the s suffix, which keeps their full length; a plain
    // literal would be cut at the first one. A rename leaves the path after the second tab empty
    // and puts the old and the new name in the next two pieces. Counts are read leniently: "+2"
    // gives 2, "x" and "99999999999", too large for an int, give 0, and "-1" stays -1.
    const std::vector<Case> cases = {
        {"binary counts are zero",
         "-\t-\tlogo.png\0"
         "3\t1\tsrc/a.ts\0"s,
         "",
         {{"logo.png", 0, 0}, {"src/a.ts", 3, 1}}},
        {"entries without a path are skipped",
         "5\t2\0"
         "7\0"s,
         "",
         {}},
        {"a path met twice keeps its last counts",
         "1\t1\ta\0"
         "4\t0\ta\0"s,
         "",
         {{"a", 4, 0}}},
        {"a rename is listed under its new name",
         "0\t0\t\0old.txt\0new.txt\0"s,
         "",
         {{"new.txt", 0, 0}}},
        {"only untracked entries count",
         "",
         changed(".M", "a.ts") + changed("A.", "b.ts") +
             "2 R. N... 100644 100644 100644 0000 0000 R100 d\0c\0"s +
             "u UU N... 100644 100644 100644 100644 0000 0000 0000 e\0"s + untracked("f") +
             "! ignored.log\0"s,
         {{"f", 1, 0}}},
        {"a path in both outputs keeps its numstat counts",
         "2\t0\tx.txt\0"s,
         untracked("x.txt"),
         {{"x.txt", 2, 0}}},
        {"a new folder is one entry", "", untracked("components/"), {{"components/", 1, 0}}},
        {"an arrow in a name is part of the name",
         "",
         untracked("u -> v.js"),
         {{"u -> v.js", 1, 0}}},
        {"blanks, tabs, quotes and newlines are kept",
         "1\t0\tnew\nline\0"s,
         untracked("\tspaced.txt ") + untracked("say \"hi\"") + changed(".M", "with space.ts"),
         {{"\tspaced.txt ", 1, 0}, {"new\nline", 1, 0}, {"say \"hi\"", 1, 0}}},
        {"bytes that are not UTF-8 are kept",
         "",
         untracked("caf\xe9.txt"),
         {{"caf\xe9.txt", 1, 0}}},
        {"signed and unreadable counts",
         "+2\tx\tf\0"
         "99999999999\t-1\tg\0"s,
         "",
         {{"f", 2, 0}, {"g", 0, -1}}},
        {"plain text order",
         "1\t0\tsrc/app.tsx\0"
         "1\t0\tsrc/App.tsx\0"s,
         untracked("package.json") + untracked("README.md"),
         {{"README.md", 1, 0},
          {"package.json", 1, 0},
          {"src/App.tsx", 1, 0},
          {"src/app.tsx", 1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowsOf(GitManager::parseChangedFiles(c.numstat, c.porcelain)), c.expected);
    }

    // A rename keeps where it came from; a submodule is marked, by its status entry.
    const auto files =
        GitManager::parseChangedFiles("1\t1\t\0a.ts\0b.ts\0"s + "1\t1\tlib\0"s + "0\t0\tlib2\0"s,
                                      changed(".M", "lib", "SC..") + changed(".M", "lib2", "S.M."));
    // In path order these are b.ts, lib and lib2. The submodule mark comes from the third status
    // field, where "N..." means an ordinary file and a leading S, as in "SC..", a submodule. The
    // numstat text alone can't tell.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].renamedFrom, "a.ts");
    EXPECT_FALSE(files[0].isSubmodule);
    EXPECT_TRUE(files[1].isSubmodule);
    EXPECT_TRUE(files[2].isSubmodule);
    EXPECT_FALSE(files[0].isNew);

    // New entries (a discard moves them to the trash): untracked, or only added to the index.
    const auto marked = GitManager::parseChangedFiles(
        "2\t0\tadded.ts\0"s + "1\t1\tkept.ts\0"s,
        changed("A.", "added.ts") + changed(".M", "kept.ts") + untracked("assets/"));
    // In path order these are added.ts, assets/ and kept.ts. The folder is known from the status
    // text alone, while added.ts is in both outputs and gets its mark from the "A." there.
    ASSERT_EQ(marked.size(), 3u);
    EXPECT_TRUE(marked[0].isNew) << marked[0].path;
    EXPECT_TRUE(marked[1].isNew) << marked[1].path;
    EXPECT_FALSE(marked[2].isNew) << marked[2].path;
}

TEST(GitManagerParsing, AheadAndBehindFromTheLeftRightCount) {
    struct Case {
        std::string output;
        int ahead;
        int behind;
    };
    // Each number is read by itself, so a bad one becomes 0 and leaves the other alone: "x\t4"
    // gives 0 and 4. Empty pieces are skipped, which makes "1\t\t5" read as 1 and 5.
    const std::vector<Case> cases = {
        {"2\t3\n", 2, 3}, {"", 0, 0}, {"x\t4", 0, 4}, {"1\t\t5", 1, 5}, {"99999999999\t1", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const auto status = GitManager::parseAheadBehind(c.output);
        EXPECT_EQ(status.ahead, c.ahead);
        EXPECT_EQ(status.behind, c.behind);
    }
}

// Last of the repository tests on purpose: the released manager's refresh may still be running
// git when this ends, and the tests above change the environment git reads.
TEST_F(GitManagerTest, AReleasedManagerStillAnswersTheListExactlyOnce) {
    const auto repo = temp / "repo";
    initWithCommit(repo);
    test::writeFile(repo / "notes.txt", "x\n");
    auto manager = std::make_shared<GitManager>();
    manager->setProjectPath(repo.string());
    int answers = 0;
    manager->getChangedFiles([&](std::vector<ChangedFile>) { ++answers; });
    // Drops the reference held here without waiting for the refresh or the listing. The callback
    // must be called all the same, or a caller waiting for the list would wait for good.
    manager.reset();

    ASSERT_TRUE(test::runMainLoopUntil([&] { return answers == 1; }, kDeadline));
    // Runs the main loop a little longer, so that a second answer would be counted.
    test::runMainLoopFor(200ms);
    EXPECT_EQ(answers, 1);
}

}  // namespace
