// The clone and pull-on-open flow with real git: a bare repository stands in for GitHub and
// is cloned by file URL; the folder panel is a stand-in that answers with a chosen folder.
#include "clone/clone_flow.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <future>

#include "clone/repository_git.h"
#include "git/git_credential_helper.h"
#include "git_repo.h"
#include "loopback_server.h"
#include "platform/debug_log.h"
#include "platform/git_runner.h"
#include "platform/main_queue.h"
#include "storage/recent_projects.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The processes whose working folder is the given one (git and the helpers it starts).
std::vector<std::string> processesWorkingIn(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    const fs::path wanted = fs::canonical(folder, error);
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::error_code unreadable;
        if (fs::read_symlink(entry.path() / "cwd", unreadable) == wanted && !unreadable)
            found.push_back(entry.path().filename().string());
    }
    return found;
}

class CloneFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        logStart_ = test::readFile(DebugLogSink::defaultPath()).size();
        test::gitInitBare(remote_);
        test::gitInit(work_);
        test::writeFile(work_ / "README.md", "v1\n");
        test::gitCommitAll(work_, "First");
        test::git(work_, {"remote", "add", "origin", remoteUrl()});
        test::git(work_, {"push", "-q", "origin", "main"});
        fs::create_directories(parent_);
    }

    std::string remoteUrl() const { return "file://" + remote_.string(); }

    GitHubRepo repo() const {
        GitHubRepo found;
        found.id = 42;
        found.name = "demo-app";
        found.fullName = "acme/demo-app";
        found.cloneUrl = remoteUrl();
        return found;
    }

    // A new commit on the stand-in GitHub.
    void pushToRemote(const std::string& text) {
        test::writeFile(work_ / "README.md", text);
        test::gitCommitAll(work_, "Update");
        test::git(work_, {"push", "-q", "origin", "main"});
    }

    std::shared_ptr<CloneFlow> makeFlow(bool allowFileUrls = true) {
        CloneFlow::Seams seams;
        // Answers later, as a real panel does.
        seams.chooseFolder = [this](const FolderRequest& request, CloneFlow::FolderChosen done) {
            requests_.push_back(request);
            MainQueue::post([this, done, chosen = chosen_] {
                done(chosen);
                ++answered_;
            });
        };
        seams.loadProject = [this](const std::string& path) { loaded_.push_back(path); };
        seams.loadRecentProjects = [this] { return recents_; };
        CloneFlow::Options options;
        options.allowFileUrls = allowFileUrls;
        return CloneFlow::create(std::move(seams), options);
    }

    bool waitForLoad() {
        return test::runMainLoopUntil([&] { return !loaded_.empty(); }, 30s);
    }

    // Every panel has answered and any git the flow started has ended.
    bool settle(CloneFlow& flow) {
        return test::runMainLoopUntil(
            [&] { return answered_ == requests_.size() && !flow.isBusy(); }, 30s);
    }

    std::string log() const {
        return test::readFile(DebugLogSink::defaultPath()).substr(logStart_);
    }

    test::TempDir dir_;
    const fs::path remote_ = dir_ / "github" / "demo-app.git";
    const fs::path work_ = dir_ / "work";
    const fs::path parent_ = dir_ / "projects";
    std::optional<std::string> chosen_ = parent_.string();
    std::vector<FolderRequest> requests_;
    size_t answered_ = 0;
    std::vector<std::string> loaded_;
    std::vector<RecentProject> recents_;
    size_t logStart_ = 0;
};

}  // namespace

TEST_F(CloneFlowTest, ACloneIntoTheChosenFolderIsShallowAndThenOpened) {
    auto flow = makeFlow();
    flow->startClone(repo());
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].title, "Choose where to clone 'demo-app'");
    EXPECT_EQ(requests_[0].acceptLabel, "Clone Here");
    EXPECT_TRUE(requests_[0].createFolders);
    EXPECT_FALSE(flow->isBusy()) << "nothing runs before a folder is chosen";

    ASSERT_TRUE(test::runMainLoopUntil([&] { return flow->cloningRepoId().has_value(); }));
    EXPECT_EQ(flow->cloningRepoId(), 42);
    EXPECT_TRUE(flow->isBusy());
    // Nothing else starts while it runs.
    flow->startClone(repo());
    EXPECT_EQ(requests_.size(), 1u);

    ASSERT_TRUE(waitForLoad());
    const fs::path destination = parent_ / "demo-app";
    EXPECT_EQ(loaded_, std::vector<std::string>{destination.string()});
    EXPECT_FALSE(flow->cloningRepoId());
    EXPECT_FALSE(flow->cloneError());
    EXPECT_EQ(test::readFile(destination / "README.md"), "v1\n");
    EXPECT_EQ(test::git(destination, {"rev-parse", "--is-shallow-repository"}), "true\n");
    EXPECT_NE(log().find("[Clone] Success: " + destination.string() + "\n"), std::string::npos);
}

TEST_F(CloneFlowTest, AnExistingDestinationIsLeftAloneAndNothingIsCloned) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& at) { test::writeFile(at / "mine.txt", "keep\n"); }},
        {"a file", [](const fs::path& at) { test::writeFile(at, "keep\n"); }},
        {"a dangling link", [](const fs::path& at) { fs::create_symlink("/nonexistent", at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path destination = parent_ / "demo-app";
        fs::remove_all(destination);
        c.make(destination);
        auto flow = makeFlow();
        flow->startClone(repo());
        ASSERT_TRUE(settle(*flow));
        EXPECT_EQ(flow->cloneError(), "Folder 'demo-app' already exists at this location");
        EXPECT_FALSE(flow->cloningRepoId());
        EXPECT_TRUE(loaded_.empty());
        EXPECT_FALSE(fs::exists(destination / ".git"));
    }
}

TEST_F(CloneFlowTest, AFailedCloneSaysSoOpensNothingAndAnotherStartClearsTheText) {
    auto missing = repo();
    missing.cloneUrl = "file://" + (dir_ / "github" / "missing.git").string();
    auto flow = makeFlow();
    flow->startClone(missing);
    ASSERT_TRUE(settle(*flow));
    EXPECT_EQ(flow->cloneError(), "Clone failed");
    EXPECT_FALSE(flow->cloningRepoId());
    EXPECT_TRUE(loaded_.empty());
    EXPECT_FALSE(fs::exists(parent_ / "demo-app"));
    EXPECT_NE(log().find("[Clone] Failed: "), std::string::npos);

    chosen_.reset();  // the panel is cancelled this time
    flow->startClone(repo());
    EXPECT_FALSE(flow->cloneError()) << "a new start clears the last failure first";
    ASSERT_TRUE(settle(*flow));
    EXPECT_FALSE(flow->cloneError());
    EXPECT_TRUE(loaded_.empty());
}

// GitHub's answer names the folder and the address: a name that leaves the chosen folder or
// would become that folder's own ".git", or an address git would read as an option, never
// reaches git.
TEST_F(CloneFlowTest, RefusedNamesAndAddressesNeverReachGit) {
    const fs::path marker = dir_ / "pwned";
    struct Case {
        const char* name;
        std::string url;
        bool allowFileUrls;
    };
    const Case cases[] = {
        {"../outside", remoteUrl(), true},
        {"a/b", remoteUrl(), true},
        {"..", remoteUrl(), true},
        {".", remoteUrl(), true},
        {".git", remoteUrl(), true},
        {"", remoteUrl(), true},
        {"demo-app", "--upload-pack=touch " + marker.string(), true},
        {"demo-app", "-u touch " + marker.string() + " https://github.com/x", true},
        {"demo-app", "ext::sh -c touch% " + marker.string(), true},
        {"demo-app", "http://github.com/acme/demo-app.git", true},
        {"demo-app", remoteUrl(), false},  // file URLs only where allowed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.url);
        auto bad = repo();
        bad.name = c.name;
        bad.cloneUrl = c.url;
        requests_.clear();
        answered_ = 0;
        auto flow = makeFlow(c.allowFileUrls);
        flow->startClone(bad);
        ASSERT_TRUE(settle(*flow));
        EXPECT_EQ(flow->cloneError(), "Clone failed");
        EXPECT_TRUE(requests_.empty()) << "no folder panel for a refused repository";
        EXPECT_TRUE(loaded_.empty());
    }
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(dir_ / "outside"));
    EXPECT_TRUE(fs::is_empty(parent_));

    // Below the flow's check too, git reads what it is given as the address: read as an
    // option, "--no-local" would turn the destination into the repository to clone, into a
    // folder beside it.
    const auto error = RepositoryGit::clone("--no-local", remote_.string(), 30s, nullptr);
    EXPECT_EQ(error, "Clone failed");
    EXPECT_FALSE(fs::exists(remote_.parent_path() / "demo-app"));
}

TEST_F(CloneFlowTest, ARecentCopyIsPulledAndOpenedAlsoWhenThePullFails) {
    struct Case {
        const char* what;
        bool diverged;
        std::optional<std::string> error;
        std::string readme;
    };
    const Case cases[] = {
        {"fast-forward", false, std::nullopt, "v2\n"},
        {"diverged", true, "Pull failed, opening existing version", "local\n"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path copy = dir_ / ("copy" + std::to_string(++round)) / "demo-app";
        fs::create_directories(copy.parent_path());
        test::git(copy.parent_path(), {"clone", "-q", remoteUrl(), copy.string()});
        if (c.diverged) {
            test::writeFile(copy / "README.md", "local\n");
            test::gitCommitAll(copy, "Local");
        }
        pushToRemote("v" + std::to_string(round + 1) + "\n");
        recents_ = {{"A", copy.string(), "Demo-App", {}}};
        loaded_.clear();

        auto flow = makeFlow();
        flow->startClone(repo());
        EXPECT_TRUE(flow->showDuplicateDialog());
        EXPECT_EQ(flow->duplicateRepo()->id, 42);
        EXPECT_EQ(flow->existingProjectPath(), copy.string());
        EXPECT_TRUE(requests_.empty());

        flow->openAndPull(copy.string());
        EXPECT_FALSE(flow->showDuplicateDialog()) << "the question closes at once";
        EXPECT_TRUE(flow->isPulling());
        EXPECT_TRUE(flow->isBusy());
        EXPECT_TRUE(loaded_.empty()) << "opened only after the pull";

        ASSERT_TRUE(waitForLoad());
        EXPECT_EQ(loaded_, std::vector<std::string>{copy.string()});
        EXPECT_FALSE(flow->isPulling());
        EXPECT_FALSE(flow->duplicateRepo());
        EXPECT_FALSE(flow->existingProjectPath());
        EXPECT_EQ(flow->cloneError(), c.error);
        EXPECT_EQ(test::readFile(copy / "README.md"), c.readme);
    }
}

// A plain folder named like the repository inside another clone: the copy "found" there
// has no origin of its own, so its pull fails and the enclosing clone is not pulled.
TEST_F(CloneFlowTest, AFolderInsideAnotherCloneIsNeverPulledThroughIt) {
    const fs::path outer = dir_ / "outer";
    test::git(dir_.path(), {"clone", "-q", remoteUrl(), outer.string()});
    const std::string outerHead = test::gitHead(outer);
    const fs::path nested = outer / "sub" / "demo-app";
    fs::create_directories(nested);
    pushToRemote("v2\n");
    recents_ = {{"A", nested.string(), "demo-app", {}}};

    auto flow = makeFlow();
    flow->startClone(repo());
    ASSERT_TRUE(flow->showDuplicateDialog()) << "a folder without an origin counts as a copy";
    flow->openAndPull(nested.string());
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(flow->cloneError(), "Pull failed, opening existing version");
    EXPECT_EQ(loaded_, std::vector<std::string>{nested.string()});
    EXPECT_EQ(test::gitHead(outer), outerHead) << "the enclosing clone was pulled";
}

TEST_F(CloneFlowTest, TheDuplicateQuestionsOtherAnswers) {
    const fs::path copy = dir_ / "old" / "demo-app";
    fs::create_directories(copy);
    recents_ = {{"A", copy.string(), "demo-app", {}}};
    auto flow = makeFlow();

    flow->startClone(repo());
    ASSERT_TRUE(flow->showDuplicateDialog());
    flow->cancelDuplicateDialog();
    EXPECT_FALSE(flow->showDuplicateDialog());
    EXPECT_FALSE(flow->duplicateRepo());
    EXPECT_FALSE(flow->existingProjectPath());
    EXPECT_TRUE(requests_.empty());

    // A fresh copy asks for a folder for the same repository; cancelling it leaves nothing.
    flow->startClone(repo());
    ASSERT_TRUE(flow->showDuplicateDialog());
    chosen_.reset();
    flow->cloneFreshCopy();
    EXPECT_FALSE(flow->showDuplicateDialog());
    EXPECT_FALSE(flow->duplicateRepo());
    EXPECT_FALSE(flow->existingProjectPath());
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].title, "Choose where to clone 'demo-app'");
    ASSERT_TRUE(settle(*flow));
    EXPECT_TRUE(fs::is_empty(parent_));
    EXPECT_TRUE(loaded_.empty());
}

// A pull still waiting for the network when the start screen goes away (the window closes)
// is stopped with it: no git is left behind.
TEST_F(CloneFlowTest, GitStillRunningIsStoppedWithTheFlow) {
    test::LoopbackServer server;
    server.serve("/acme/demo-app.git/info/refs", {.hold = true});
    const fs::path copy = dir_ / "copy" / "demo-app";
    test::git(dir_.path(), {"clone", "-q", remoteUrl(), copy.string()});
    test::git(copy, {"remote", "set-url", "origin", server.url("/acme/demo-app.git")});
    recents_ = {{"A", copy.string(), "demo-app", {}}};

    auto flow = makeFlow();
    flow->startClone(repo());
    ASSERT_TRUE(flow->showDuplicateDialog());
    flow->openAndPull(copy.string());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return server.heldCount() == 1; }, 30s));
    ASSERT_FALSE(processesWorkingIn(copy).empty());

    flow.reset();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return processesWorkingIn(copy).empty(); }, 30s));
    server.release();
}

// git may ask for credentials: only Vantry's own helper may answer, and nobody is prompted.
// The stand-in server refuses without credentials; the user's own helper (here one that
// leaves a mark) must not be asked, and git must give up at once rather than wait for a
// prompt nobody sees. What reaches the log carries no password from the address.
TEST_F(CloneFlowTest, GitAsksNoHelperOfTheUsersAndNeverWaitsForAPrompt) {
    test::LoopbackServer server;
    server.serve("/private.git/info/refs",
                 {401, "", false, "text/plain", {{"WWW-Authenticate", "Basic realm=\"x\""}}});
    const fs::path mark = dir_ / "helper-was-asked";
    const fs::path config = dir_ / "global.gitconfig";
    test::writeFile(config, "[credential]\n\thelper = \"!f() { echo asked >> " + mark.string() +
                                "; echo username=u; echo password=p; }; f\"\n");
    ::setenv("GIT_CONFIG_GLOBAL", config.c_str(), 1);
    ::unsetenv("GIT_ASKPASS");
    ::unsetenv("SSH_ASKPASS");

    auto inBackground = [](std::function<void()> work) {
        auto done = std::async(std::launch::async, std::move(work));
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] { return done.wait_for(0ms) == std::future_status::ready; }, 60s));
    };

    // The stand-in works: a plain git command asks the user's helper.
    inBackground([&] {
        GitRunner::run({"ls-remote", server.url("/private.git")}, dir_.path().string(),
                       {.timeout = 30s});
    });
    ASSERT_TRUE(fs::exists(mark)) << "the user's helper was never configured";
    fs::remove(mark);

    const std::string url =
        "http://ada:s3cr3t-password@127.0.0.1:" + std::to_string(server.port()) + "/private.git";
    const fs::path copy = dir_ / "copy";
    test::git(dir_.path(), {"clone", "-q", remoteUrl(), copy.string()});
    test::git(copy, {"remote", "set-url", "origin", server.url("/private.git")});
    // Without Vantry's helper, and with it installed (it answers for GitHub alone).
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "Vantry's helper installed" : "no helper of Vantry's");
        if (installed) {
            std::string error;
            ASSERT_TRUE(GitCredentialHelper::install(&error)) << error;
            ASSERT_EQ(RepositoryGit::credentialOptions(),
                      GitCredentialHelper::gitConfigArguments());
        }
        EXPECT_EQ(RepositoryGit::credentialOptions()[1], "credential.helper=")
            << "the user's helpers are reset first";
        std::optional<std::string> cloneError;
        bool pulled = true;
        inBackground([&] {
            cloneError = RepositoryGit::clone(url, (parent_ / "p").string(), 30s, nullptr);
        });
        inBackground([&] { pulled = RepositoryGit::pull(copy.string(), 30s, nullptr); });
        EXPECT_EQ(cloneError, "Clone failed");
        EXPECT_FALSE(pulled);
        EXPECT_FALSE(fs::exists(mark)) << "the user's own credential helper was asked";
    }
    GitCredentialHelper::remove();

    // git passes on what hooks print: a user's template hook that names an address with its
    // password, and fails the clone, reaches the log without the password.
    const fs::path templates = dir_ / "templates";
    test::writeFile(templates / "hooks" / "post-checkout",
                    "#!/bin/sh\necho \"fatal: cannot reach "
                    "https://ada:h00k-s3cr3t@github.com/acme/demo-app.git\" >&2\nexit 1\n");
    fs::permissions(templates / "hooks" / "post-checkout", fs::perms::owner_all);
    test::writeFile(config, "[init]\n\ttemplateDir = " + templates.string() + "\n");
    std::optional<std::string> hookedError;
    inBackground([&] {
        hookedError =
            RepositoryGit::clone(remoteUrl(), (parent_ / "hooked").string(), 30s, nullptr);
    });
    ::unsetenv("GIT_CONFIG_GLOBAL");
    EXPECT_EQ(hookedError, "Clone failed");
    EXPECT_NE(log().find("https://***@github.com/acme/demo-app.git"), std::string::npos) << log();
    EXPECT_EQ(log().find("h00k-s3cr3t"), std::string::npos);

    EXPECT_EQ(log().find("took too long"), std::string::npos) << "git waited for a prompt";
    EXPECT_EQ(log().find("s3cr3t-password"), std::string::npos) << log();
}
