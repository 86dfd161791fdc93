#include "project/dependency_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/proc_stat.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// What a run handed back, and how often.
struct Outcome {
    int calls = 0;
    bool success = false;
};

// The distinct front-end statuses in the order they were published.
struct Observed {
    std::vector<std::string> frontend;
};

bool gone(pid_t pid) {
    const auto stat = ProcStat::read(pid);
    return !stat || !stat->isLive();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Stub package managers (and bundle) in a folder put first on PATH: each is a small shell
// script that logs its call to calls.log and then does what the test needs.
class DependencyInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        ::setenv("PATH", (bin_.path().string() + ":" + savedPath_).c_str(), 1);
    }

    void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }

    void writeStub(const std::string& name, const std::string& body) {
        const fs::path file = bin_ / name;
        test::writeFile(file, "#!/bin/sh\necho \"" + name + " $PWD\" >> '" + callLog().string() +
                                  "'\n" + body + "\n");
        fs::permissions(file, fs::perms::owner_all);
    }

    fs::path callLog() const { return bin_ / "calls.log"; }
    std::vector<std::string> calls() const { return lines(test::readFile(callLog())); }

    std::shared_ptr<Outcome> check(DependencyManager& manager, const fs::path& frontend,
                                   const std::optional<fs::path>& backend, const fs::path& root) {
        auto outcome = std::make_shared<Outcome>();
        std::optional<std::string> backendPath;
        if (backend) backendPath = backend->string();
        manager.checkDependencies(frontend.string(), backendPath, root.string(),
                                  [outcome](bool success) {
                                      ++outcome->calls;
                                      outcome->success = success;
                                  });
        return outcome;
    }

    // Runs until the completion came, then a little longer so a second call would be seen.
    void waitFor(const std::shared_ptr<Outcome>& outcome) {
        ASSERT_TRUE(test::runMainLoopUntil([&] { return outcome->calls > 0; }, 30s));
        test::runMainLoopFor(100ms);
        EXPECT_EQ(outcome->calls, 1);
    }

    static std::shared_ptr<Observed> observe(DependencyManager& manager) {
        auto observed = std::make_shared<Observed>();
        manager.signalChanged().connect([observed, &manager] {
            const std::string now = describe(manager.frontendStatus());
            if (observed->frontend.empty() || observed->frontend.back() != now)
                observed->frontend.push_back(now);
        });
        return observed;
    }

    static std::string debugLogText() {
        const char* file = std::getenv("VANTRY_DEBUG_LOG");
        return file ? test::readFile(file) : std::string();
    }

    test::TempDir bin_;
    test::TempDir project_;

  private:
    std::string savedPath_;
};

}  // namespace

TEST_F(DependencyInstall, NothingMissingCompletesBeforeReturningWithoutAnInstall) {
    writeStub("pnpm", "exit 0");
    test::writeFile(project_ / "pnpm-lock.yaml", "");
    // Installed by the user, not by Vantry: no record of an unfinished install.
    fs::create_directories(project_ / "node_modules/react");
    fs::create_directories(project_ / "apps/web/node_modules");

    auto manager = DependencyManager::create();
    auto outcome = check(*manager, project_ / "apps/web", std::nullopt, project_.path());
    EXPECT_EQ(outcome->calls, 1);  // before checkDependencies returned
    EXPECT_TRUE(outcome->success);

    ASSERT_TRUE(test::runMainLoopUntil([&] { return manager->isComplete(); }));
    EXPECT_EQ(manager->currentStep(), "Dependencies ready");
    EXPECT_EQ(manager->frontendStatus(), DependencyStatus::installed());
    EXPECT_FALSE(manager->backendStatus().has_value());
    EXPECT_TRUE(calls().empty());
}

TEST_F(DependencyInstall, SuccessInstallsInTheRootAndPublishesEachStep) {
    writeStub("pnpm", "test \"$*\" = install || exit 9\nmkdir -p node_modules/left-pad");
    test::writeFile(project_ / "pnpm-lock.yaml", "");
    // The app has its packages but the root has none: the install runs in the root.
    fs::create_directories(project_ / "apps/web/node_modules");

    auto manager = DependencyManager::create();
    auto observed = observe(*manager);
    auto outcome = check(*manager, project_ / "apps/web", std::nullopt, project_.path());
    waitFor(outcome);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return manager->isComplete(); }));

    EXPECT_TRUE(outcome->success);
    EXPECT_EQ(calls(), std::vector<std::string>{"pnpm " + project_.path().string()});
    EXPECT_EQ(observed->frontend,
              (std::vector<std::string>{"needsInstall(install)", "installing(pnpm install)",
                                        "installed"}));
    EXPECT_EQ(manager->currentStep(), "Installing packages with pnpm...");
    EXPECT_FALSE(manager->backendStatus().has_value());
    EXPECT_FALSE(DependencyManager::needsPackageInstall(project_.path().string()));
    EXPECT_NE(debugLogText().find("[DependencyManager] Installing frontend with: pnpm install at " +
                                  project_.path().string()),
              std::string::npos);
}

TEST_F(DependencyInstall, FailureCompletesFalseWithTheErrorOutputAndSkipsTheGems) {
    struct Case {
        const char* name;
        std::string body;
        std::string expectedText;
    };
    const std::vector<Case> cases = {
        {"error text", "echo 'error Couldn'\\''t find package \"lodash\"' >&2\nexit 1",
         "error Couldn't find package \"lodash\"\n"},
        {"silent exit 1", "exit 1", ""},
        {"invalid UTF-8 is replaced, not lost", "printf 'bad \\377 byte\\n' >&2\nexit 2",
         "bad \xEF\xBF\xBD byte\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir project;
        fs::remove(callLog());
        writeStub("yarn", c.body);
        writeStub("bundle", "exit 0");
        test::writeFile(project / "yarn.lock", "");
        test::writeFile(project / "api/Gemfile", "source 'https://rubygems.org'\n");

        auto manager = DependencyManager::create();
        auto outcome = check(*manager, project.path(), project / "api", project.path());
        waitFor(outcome);
        test::runMainLoopFor(50ms);

        EXPECT_FALSE(outcome->success);
        EXPECT_EQ(manager->frontendStatus(), DependencyStatus::failed(c.expectedText));
        EXPECT_EQ(manager->backendStatus(), DependencyStatus::needsInstall("bundle install"));
        EXPECT_EQ(manager->currentStep(), "Installing packages with yarn...");
        EXPECT_FALSE(manager->isComplete());
        EXPECT_EQ(calls(), std::vector<std::string>{"yarn " + project.path().string()});
    }
    EXPECT_NE(debugLogText().find("[DependencyManager] Frontend install failed: error Couldn't "
                                  "find package \"lodash\""),
              std::string::npos);
}

TEST_F(DependencyInstall, AShellThatCannotStartFailsAtOnce) {
    writeStub("pnpm", "exit 0");
    const fs::path missing = project_ / "deleted-meanwhile";

    auto manager = DependencyManager::create();
    auto outcome = check(*manager, missing, std::nullopt, missing);
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->success);
    test::runMainLoopFor(50ms);
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(manager->frontendStatus().kind, DependencyStatus::Kind::failed);
    EXPECT_FALSE(manager->frontendStatus().text.empty());
}

TEST_F(DependencyInstall, MegabytesOfOutputDoNotBlockAndTheErrorKeepsItsEnd) {
    // Far more than a pipe buffers, on both pipes, then the reason at the very end.
    writeStub("bun",
              "head -c 8000000 /dev/zero | tr '\\0' 'o'\n"
              "head -c 3000000 /dev/zero | tr '\\0' 'e' >&2\n"
              "echo >&2\necho 'error: lockfile had changes, but lockfile is frozen' >&2\nexit 1");
    test::writeFile(project_ / "bun.lockb", "");

    auto manager = DependencyManager::create();
    auto outcome = check(*manager, project_.path(), std::nullopt, project_.path());
    waitFor(outcome);
    test::runMainLoopFor(50ms);

    EXPECT_FALSE(outcome->success);
    const std::string text = manager->frontendStatus().text;
    EXPECT_EQ(manager->frontendStatus().kind, DependencyStatus::Kind::failed);
    EXPECT_LE(text.size(), 64u * 1024);
    const std::string reason = "error: lockfile had changes, but lockfile is frozen\n";
    ASSERT_GE(text.size(), reason.size());
    EXPECT_EQ(text.substr(text.size() - reason.size()), reason);
}

TEST_F(DependencyInstall, AStoppedInstallEndsItsGroupCompletesFalseOnceAndIsRedoneNextTime) {
    enum class Stop { cancel, release };
    for (Stop how : {Stop::cancel, Stop::release}) {
        SCOPED_TRACE(how == Stop::cancel ? "cancel" : "release");
        test::TempDir project;
        fs::remove(callLog());
        const fs::path pids = project / "pids";
        // Half-writes node_modules, then waits on a child of its own (same process group).
        writeStub("bun", "mkdir -p node_modules/half\nsleep 300 &\necho $$ $! > '" + pids.string() +
                             "'\nwait");
        test::writeFile(project / "bun.lockb", "");

        auto manager = DependencyManager::create();
        auto outcome = check(*manager, project.path(), std::nullopt, project.path());
        ASSERT_TRUE(
            test::runMainLoopUntil([&] { return lines(test::readFile(pids)).size() == 1; }, 30s));
        pid_t shell = 0, child = 0;
        std::istringstream(test::readFile(pids)) >> shell >> child;
        ASSERT_GT(shell, 0);
        ASSERT_GT(child, 0);

        if (how == Stop::cancel) {
            manager->cancel();
            manager->cancel();  // a second cancel changes nothing
        } else {
            manager.reset();
        }
        waitFor(outcome);
        EXPECT_FALSE(outcome->success);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return gone(shell) && gone(child); }));
        if (manager) {
            EXPECT_TRUE(manager->isCancelled());
            EXPECT_EQ(manager->frontendStatus().kind, DependencyStatus::Kind::failed);
        }

        // The half-written folder is there but does not count as installed.
        EXPECT_TRUE(fs::exists(project / "node_modules/half"));
        EXPECT_TRUE(DependencyManager::needsPackageInstall(project.path().string()));

        writeStub("bun", "mkdir -p node_modules/left-pad");
        auto next = DependencyManager::create();
        auto again = check(*next, project.path(), std::nullopt, project.path());
        waitFor(again);
        EXPECT_TRUE(again->success);
        EXPECT_EQ(calls().size(), 2u);
        EXPECT_FALSE(DependencyManager::needsPackageInstall(project.path().string()));
    }
}

TEST_F(DependencyInstall, ACheckOfTheSameRootWaitsUntilTheStoppedInstallHasEnded) {
    const fs::path pids = project_ / "pids";
    // Takes a moment to wind down after TERM, as a package manager tidying up would.
    writeStub("pnpm", "trap 'sleep 1; echo \"pnpm ended\" >> \"" + callLog().string() +
                          "\"; exit 143' TERM\nmkdir -p node_modules/half\necho $$ > '" +
                          pids.string() + "'\nsleep 300 &\nwait");
    test::writeFile(project_ / "pnpm-lock.yaml", "");

    auto first = DependencyManager::create();
    auto firstOutcome = check(*first, project_.path(), std::nullopt, project_.path());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return fs::exists(pids); }, 30s));
    test::runMainLoopFor(50ms);

    first->cancel();
    first.reset();  // the next project start replaces the manager at once
    fs::remove(pids);
    auto second = DependencyManager::create();
    auto secondOutcome = check(*second, project_.path(), std::nullopt, project_.path());
    EXPECT_EQ(secondOutcome->calls, 0);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return fs::exists(pids); }, 30s));
    second->cancel();
    waitFor(firstOutcome);
    waitFor(secondOutcome);

    const auto log = calls();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "pnpm " + project_.path().string());
    EXPECT_EQ(log[1], "pnpm ended");
    EXPECT_EQ(log[2], "pnpm " + project_.path().string());
}

TEST_F(DependencyInstall, AFailedInstallMarksOnlyTheFoldersItCreated) {
    // The user installed the root's packages; the app's are missing. The install (in the
    // root) fails after creating the app's node_modules.
    writeStub("npm", "mkdir -p apps/web/node_modules/.bin\necho 'npm ERR! code E404' >&2\nexit 1");
    fs::create_directories(project_ / "node_modules/react");
    fs::create_directories(project_ / "apps/web");

    auto manager = DependencyManager::create();
    auto outcome = check(*manager, project_ / "apps/web", std::nullopt, project_.path());
    waitFor(outcome);
    EXPECT_FALSE(outcome->success);
    ASSERT_EQ(calls().size(), 1u);

    EXPECT_FALSE(DependencyManager::needsPackageInstall(project_.path().string()));
    EXPECT_TRUE(DependencyManager::needsPackageInstall((project_ / "apps/web").string()));
}

TEST_F(DependencyInstall, GemsInstallAfterThePackagesAndDecideTheOutcome) {
    struct Case {
        const char* name;
        bool packagesInstalled;  // node_modules already there: the gems install alone
        bool gemsSucceed;
    };
    const std::vector<Case> cases = {
        {"packages then gems", false, true},
        {"packages then failing gems", false, false},
        {"gems alone", true, true},
        {"failing gems alone", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir project;
        fs::remove(callLog());
        writeStub("pnpm", "mkdir -p node_modules/left-pad");
        writeStub("bundle", c.gemsSucceed ? "test \"$*\" = install"
                                          : "echo \"Could not find gem 'rails'\" >&2\nexit 7");
        test::writeFile(project / "pnpm-lock.yaml", "");
        test::writeFile(project / "server/Gemfile", "gem 'rails'\n");
        test::writeFile(project / "server/Gemfile.lock", "");
        if (c.packagesInstalled) fs::create_directories(project / "node_modules");

        auto manager = DependencyManager::create();
        auto outcome = check(*manager, project.path(), project / "server", project.path());
        waitFor(outcome);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return manager->isComplete(); }));

        EXPECT_EQ(outcome->success, c.gemsSucceed);
        std::vector<std::string> expectedCalls;
        if (!c.packagesInstalled) expectedCalls.push_back("pnpm " + project.path().string());
        expectedCalls.push_back("bundle " + (project / "server").string());
        EXPECT_EQ(calls(), expectedCalls);
        EXPECT_EQ(manager->frontendStatus(), DependencyStatus::installed());
        EXPECT_EQ(manager->currentStep(), "Installing Ruby gems...");
        ASSERT_TRUE(manager->backendStatus().has_value());
        if (c.gemsSucceed) {
            EXPECT_EQ(*manager->backendStatus(), DependencyStatus::installed());
        } else {
            EXPECT_EQ(manager->backendStatus()->kind, DependencyStatus::Kind::failed);
            EXPECT_NE(manager->backendStatus()->text.find("Could not find gem 'rails'"),
                      std::string::npos);
        }
    }
}

TEST_F(DependencyInstall, FolderNamesAreNeverRunAsCommands) {
    writeStub("pnpm", "mkdir -p node_modules/left-pad");
    const fs::path root = project_ / "it's \"odd\" $(touch pwned) `touch pwned2`; dir";
    test::writeFile(root / "pnpm-lock.yaml", "");

    auto manager = DependencyManager::create();
    auto outcome = check(*manager, root, std::nullopt, root);
    waitFor(outcome);
    EXPECT_TRUE(outcome->success);
    EXPECT_EQ(calls(), std::vector<std::string>{"pnpm " + root.string()});
    for (const auto& entry : fs::recursive_directory_iterator(project_.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("pwned", 0), std::string::npos)
            << entry.path();
}
