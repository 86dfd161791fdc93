// Projects shaped as today's templates make them, carried from discovery through the
// installer as the start pipeline carries them: which apps are offered and which one is
// preselected, which package manager runs where, what it writes into the project, and the
// progress text the start screen shows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "project/dependency_manager.h"
#include "project/project_manager.h"
#include "start_logic/app_picker_rules.h"
#include "test_support.h"

using namespace vantry;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// One project to build on disk and what discovery and installation must make of it. The vectors
// are compared in order, so a right set of installs or steps in the wrong sequence fails.
struct Shape {
    const char* name;
    std::map<std::string, std::string> files;  // relative path -> contents
    std::vector<std::string> offered;          // app names in the picker; one for no picker
    std::string backendLine;                   // the picker's backend line; "" for none
    std::vector<std::string> installs;         // "<manager> <folder relative to the root>"
    // Holds only files that were absent before, so it stays empty when every install finds its
    // lock file already there.
    std::set<std::string> written;             // files the installs added, outside node_modules
    std::vector<std::string> steps;            // the progress texts, in order
};

// The name is pasted into the JSON unescaped, so it must contain no quotes or backslashes.
std::string viteApp(const std::string& name) {
    return R"({"name": ")" + name +
           R"(", "scripts": {"dev": "vite"}, "dependencies": {"react": "^19"},
               "devDependencies": {"vite": "^6"}})";
}

// Serves both as a separate server/ folder and as the workspace member apps/api. It has a dev
// script, yet the shapes expect it as the backend and not among the offered apps.
const std::string kExpress =
    R"({"name": "server", "scripts": {"dev": "node --watch index.js"},
        "dependencies": {"express": "^5"}})";

// React among its dependencies, nothing to start: a library of the workspace.
const std::string kLibrary =
    R"({"name": "@repo/ui", "dependencies": {"react": "^19"}, "exports": "./src/index.ts"})";

// Every file below the root, relative, except what lies in node_modules.
std::set<std::string> projectFiles(const fs::path& root) {
    std::set<std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        // Skips the entry itself and stops the iterator from descending into it. The continue
        // still runs the loop's increment, which is what acts on the cancelled recursion.
        if (it->path().filename() == "node_modules") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files.insert(fs::relative(it->path(), root).string());
    }
    return files;
}

// Stub package managers first on PATH: each logs "<name> <folder>" and writes what the real
// one writes, its lock file and node_modules.
class ProjectShapes : public ::testing::Test {
  protected:
    void SetUp() override {
        // Copied into a string before setenv runs, because the pointer from getenv may not stay
        // valid once the environment changes. An unset PATH is saved as empty.
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        const std::map<std::string, std::string> lockFiles = {{"npm", "package-lock.json"},
                                                              {"pnpm", "pnpm-lock.yaml"},
                                                              {"yarn", "yarn.lock"},
                                                              {"bun", "bun.lockb"}};
        for (const auto& [manager, lockFile] : lockFiles) {
            const fs::path file = bin_ / manager;
            // The log line is written before the argument check, so a call with a first argument
            // other than install still shows up in the log and then exits with 9. $PWD is left for
            // the shell to expand, recording the folder each run starts in, and >> keeps the runs
            // in order.
            test::writeFile(file, "#!/bin/sh\necho \"" + manager + " $PWD\" >> '" +
                                      callLog().string() + "'\ntest \"$1\" = install || exit 9\n" +
                                      "mkdir -p node_modules && touch " + lockFile + "\n");
            // Without the execute permission the stub could not be run through PATH.
            fs::permissions(file, fs::perms::owner_all);
        }
        ::setenv("PATH", (bin_.path().string() + ":" + savedPath_).c_str(), 1);
    }

    void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }

    // Lives beside the stubs and outside the project, so it never counts as a file written by an
    // install.
    fs::path callLog() const { return bin_ / "calls.log"; }

    test::TempDir bin_;

  private:
    std::string savedPath_;
};

}  // namespace

TEST_F(ProjectShapes, EachShapeIsOfferedAndInstalledAsItsOwnManagerWouldInstallIt) {
    // The shapes vary what decides the manager and the folder. In the third, package-lock.json in
    // the root gives npm there and pnpm-lock.yaml in server/ gives pnpm there, and as both files
    // exist nothing new is written. In the fourth, the root already has node_modules, so only
    // server/ is installed, with npm although it has no lock file. Where the backend is a
    // workspace member, as in the last, one install at the root covers both.
    const std::vector<Shape> shapes = {
        {"a fresh pnpm workspace: no lock file, a library package beside two apps",
         {{"pnpm-workspace.yaml", "packages:\n  - apps/*\n  - packages/*\n"},
          {"package.json", R"({"name": "ws", "private": true, "packageManager": "pnpm@9.12.0"})"},
          {"apps/web/package.json", viteApp("web")},
          {"apps/docs/package.json",
           R"({"name": "docs", "scripts": {"dev": "next dev --port 3001"},
               "dependencies": {"next": "15.0.0", "react": "^19"}})"},
          {"packages/ui/package.json", kLibrary}},
         {"docs", "web"},
         "",
         {"pnpm ."},
         {"pnpm-lock.yaml"},
         {"Installing packages with pnpm..."}},
        {"a workspace named by its packageManager field alone",
         {{"package.json", R"({"name": "shop", "packageManager": "yarn@4.5.0+sha512.abc",
                              "scripts": {"dev": "vite"}, "dependencies": {"react": "^19"},
                              "devDependencies": {"vite": "^6"}})"}},
         {"shop"},
         "",
         {"yarn ."},
         {"yarn.lock"},
         {"Installing packages with yarn..."}},
        {"a Vite app with an Express backend in server/ that has its own lock file",
         {{"package.json", viteApp("site")},
          {"package-lock.json", "{}"},
          {"server/package.json", kExpress},
          {"server/pnpm-lock.yaml", ""}},
         {"site"},
         "Express backend",
         {"npm .", "pnpm server"},
         {},
         {"Installing packages with npm...", "Installing backend packages with pnpm..."}},
        {"a Node backend without a lock file beside an installed app",
         {{"package.json", viteApp("site")},
          {"package-lock.json", "{}"},
          {"node_modules/vite/package.json", "{}"},
          {"server/package.json", kExpress}},
         {"site"},
         "Express backend",
         {"npm server"},
         {"server/package-lock.json"},
         {"Installing backend packages with npm..."}},
        {"an npm workspace whose backend is a member and whose library has no scripts",
         {{"package.json", R"({"name": "mono", "workspaces": ["apps/*", "packages/*"]})"},
          {"apps/web/package.json", viteApp("web")},
          {"apps/api/package.json", kExpress},
          {"packages/ui/package.json", kLibrary}},
         {"web"},
         "Express backend",
         {"npm ."},
         {"package-lock.json"},
         {"Installing packages with npm..."}},
    };

    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        test::TempDir project;
        for (const auto& [file, contents] : shape.files) test::writeFile(project / file, contents);
        // The stubs are shared by all shapes, so the log of the previous one has to go. Removing a
        // file that does not exist is no error, which covers the first round.
        fs::remove(callLog());
        const std::string root = project.path().string();
        // Taken before discovery, so a file that discovery itself created would also appear as
        // written.
        const auto before = projectFiles(project.path());

        // Discovery: what the picker offers and holds, or the one app that starts at once.
        const auto discovery = ProjectManager().discoverProject(root);
        std::optional<ProjectInfo> info;
        std::vector<std::string> offered;
        std::string backendLine;
        if (const auto* several = discovery.multipleApps()) {
            for (const auto& app : several->apps) offered.push_back(app.name);
            const auto chosen = AppPickerRules::preselectFirstApp(std::nullopt, several->apps);
            // A fatal assertion, since chosen is dereferenced below; it ends the whole test,
            // including the remaining shapes.
            ASSERT_TRUE(chosen.has_value());
            if (several->backend) backendLine = AppPickerRules::backendLineText(*several->backend);
            info = ProjectManager::makeProjectInfo(*chosen, several->backend);
        } else if (const auto* single = discovery.singleApp()) {
            offered.push_back(single->info.name);
            info = single->info;
            // A single app's info carries just the server path, so the backend is detected again
            // from that folder to get the text for its line.
            if (info->serverPath) {
                const auto backend = ProjectManager().detectBackend(*info->serverPath);
                ASSERT_TRUE(backend.has_value());
                backendLine = AppPickerRules::backendLineText(*backend);
            }
        } else {
            FAIL() << "no app found: " << discovery.noApps()->reason;
        }
        // Order counts: the first shape expects docs before web.
        EXPECT_EQ(offered, shape.offered);
        EXPECT_EQ(backendLine, shape.backendLine);

        // The installer, as the start pipeline calls it.
        auto manager = DependencyManager::create();
        std::vector<std::string> steps;
        // The signal can fire again while the step is unchanged, so a text equal to the last one
        // recorded is dropped. The initial checking text is left out because whether it is seen is
        // not part of the expectation.
        manager->signalChanged().connect([&] {
            const std::string& step = manager->currentStep();
            if (step != "Checking dependencies..." && (steps.empty() || steps.back() != step))
                steps.push_back(step);
        });
        // Stays empty until the callback runs, which tells "not finished" apart from "finished
        // with failure".
        std::optional<bool> success;
        // The root is passed along with the app's path: for an app in apps/web of a pnpm workspace
        // the expected install is "pnpm .", not one in the app's folder.
        manager->checkDependencies(info->path, info->serverPath, root,
                                   [&](bool ok) { success = ok; });
        // Waits for both the callback and the completed state while the main loop runs. A timeout
        // ends the test here, before success is dereferenced.
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return success.has_value() && manager->isComplete(); }, 30s));
        EXPECT_TRUE(*success);
        EXPECT_EQ(steps, shape.steps);

        std::vector<std::string> installs;
        // No log file means that no stub ran, which reads as an empty list of installs.
        const std::string logged =
            fs::exists(callLog()) ? test::readFile(callLog()) : std::string();
        for (const auto& line : test::linesOf(logged)) {
            // Splits at the first space only, so a folder containing spaces stays whole. With the
            // project in /tmp/p, "pnpm /tmp/p/server" becomes "pnpm server" and "npm /tmp/p"
            // becomes "npm .". fs::relative resolves symlinks on both sides, so a temp folder
            // reached through a link still matches $PWD.
            const auto space = line.find(' ');
            const fs::path folder = line.substr(space + 1);
            installs.push_back(line.substr(0, space) + " " +
                               fs::relative(folder, project.path()).string());
        }
        EXPECT_EQ(installs, shape.installs);

        // Keeps just the paths missing from the earlier snapshot; node_modules is already left out
        // by projectFiles.
        std::set<std::string> written;
        for (const auto& file : projectFiles(project.path()))
            if (!before.count(file)) written.insert(file);
        EXPECT_EQ(written, shape.written);
    }
}
