/*
 * Checks how a project folder is turned into something that can be started: which folder holds the
 * app, its framework, command and port, and which backend goes with it. Parameter tables cover the
 * single rules, from reading a port out of a script to fitting a backend's port to the app's. The
 * discovery tests build whole folder trees and expect one of three outcomes: a single app, several
 * apps to choose from, or none with a sentence giving the reason. Trees live in temporary folders
 * and a new ProjectManager is made for each call on an instance, so no result rests on an earlier
 * call.
 */
#include "project/project_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

using namespace vantry;
using json = nlohmann::json;
using Framework = ProjectInfo::Framework;
using BackendType = DiscoveredBackend::BackendType;

namespace {

// Compared as a whole, so a change of wording in the discovery has to be repeated here. This
// sentence belongs to a folder without a package.json of its own and without an app below it; once
// a package.json exists at the top, even an unreadable one, notReactSentence applies.
constexpr const char* noProjectSentence =
    "Couldn't find a React project in this folder. Try selecting the folder that contains your "
    "project files.";
constexpr const char* monorepoSentence =
    "No React apps found in this monorepo. Looked in apps/ and packages/ directories.";

// Takes the name of the folder on disk, not the one in package.json: a package called "tool" is
// still reported under its folder's name.
std::string notReactSentence(const std::string& folderName) {
    return "'" + folderName +
           "' doesn't appear to be a React project. Vantry works with Next.js, Vite, and Create "
           "React App projects.";
}

// Serialises a json value, so what it writes is well-formed. Tests that need a broken manifest
// write the text with test::writeFile instead.
void writePackage(const std::filesystem::path& folder, const json& package) {
    test::writeFile(folder / "package.json", package.dump(2));
}

// The framework name becomes a dependency key. Passing "react" repeats the key that is there
// anyway, and one entry remains. With an empty dev the package has no scripts at all: discovery of
// a single folder still takes it for an app, while a monorepo treats it as a library.
json reactApp(const std::string& name, const std::string& framework, const std::string& dev = "") {
    json package = {{"name", name}, {"dependencies", {{framework, "*"}, {"react", "^18"}}}};
    if (!dev.empty()) package["scripts"] = {{"dev", dev}};
    return package;
}

json expressServer(const std::string& name) {
    return {{"name", name},
            {"scripts", {{"dev", "node --watch index.js"}}},
            {"dependencies", {{"express", "^4"}}}};
}

}  // namespace

// ---- parsePort ----

struct PortCase {
    const char* script;
    std::optional<std::int64_t> port;
};

// GoogleTest finds this overload through the namespace of PortCase, so the two must stay together.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const PortCase& c, std::ostream* os) { *os << '"' << c.script << '"'; }

class ParsePortTest : public testing::TestWithParam<PortCase> {};

TEST_P(ParsePortTest, FindsThePortTheScriptAsksFor) {
    EXPECT_EQ(ProjectManager::parsePort(GetParam().script), GetParam().port)
        << "script: " << GetParam().script;
}

// A port is valid from 1 to 65535, judged by its value and not by its number of digits. 70000 and
// 0 give nothing, while 4000 behind a long row of zeros is still 4000, so an overflow guard that
// merely counts digits would break that case.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ParsePortTest,
    testing::Values(
        // The list order of the patterns decides, not where they stand in the text.
        PortCase{"next dev -p 4000 --port 5000", 4000}, PortCase{"vite --port 5000 -p 4000", 4000},
        PortCase{"PORT=3005 next dev", 3005}, PortCase{"vite --port 4000", 4000},
        PortCase{"vite --port=4001", 4001}, PortCase{"next dev -p=4002", 4002},
        PortCase{"next dev -p\t 4003", 4003}, PortCase{"VITE_PORT=4004 vite", 4004},
        // -p needs a blank before its number; = forms need the number right after the =.
        PortCase{"next dev -p4000", std::nullopt}, PortCase{"vite --port= 4000", std::nullopt},
        PortCase{"react-scripts start", std::nullopt}, PortCase{"", std::nullopt},
        // Numbers that are no TCP port count as no port.
        PortCase{"vite --port 70000", std::nullopt}, PortCase{"next dev -p 0", std::nullopt},
        PortCase{"vite --port 65535", 65535},
        PortCase{"next dev -p 99999999999999999999", std::nullopt},
        PortCase{"next dev -p 000000000000000000000004000", 4000},
        // The first matching pattern decides even when its number is unusable.
        PortCase{"next dev -p 99999999999999999999 --port 5000", std::nullopt}));

// Scripts come from files of unknown size. A matcher that recurses for each character, as some
// std::regex implementations do, would run out of stack on two million blanks.
TEST(ParsePort, HugeScriptTextsNeitherCrashNorStall) {
    const std::string blanks(2'000'000, ' ');
    EXPECT_EQ(ProjectManager::parsePort("next dev -p" + blanks + "4000"), 4000);
    // No number follows the blanks, so a matcher that backtracks would try shorter and shorter
    // runs of them before giving up.
    EXPECT_EQ(ProjectManager::parsePort("next dev -p" + blanks + "x"), std::nullopt);
    std::string manyFlags;
    // After each flag but the last comes another flag instead of a number, so the search fails and
    // restarts 200,000 times less one before it reaches 4000. The cost of a restart must not grow
    // with the length of the text.
    for (int i = 0; i < 200'000; ++i) manyFlags += "-p ";
    EXPECT_EQ(ProjectManager::parsePort(manyFlags + "4000"), 4000);
}

// ---- discovery of a single folder ----

class DiscoveryTest : public testing::Test {
  protected:
    // Reads the folder anew on each call, which lets a test add folders between two calls and
    // compare the results.
    ProjectDiscovery discover() const { return ProjectManager().discoverProject(root()); }
    std::string root() const { return dir.path().string(); }
    // Expected paths are joined as plain strings. They match only if discovery keeps the root as
    // it was given, without resolving links or rewriting it.
    std::string at(const std::string& relative) const { return root() + "/" + relative; }

    test::TempDir dir;
};

TEST_F(DiscoveryTest, AppAtTheRootRunsThereWithItsScriptPort) {
    writePackage(dir.path(), reactApp("shop", "vite", "vite --port 4000"));

    const auto discovery = discover();
    ASSERT_TRUE(discovery.singleApp());
    // A reference into the result, so the discovery is held in a local variable that outlives it.
    const ProjectInfo& info = discovery.singleApp()->info;
    EXPECT_EQ(info.path, root());
    EXPECT_EQ(info.name, "shop");
    EXPECT_EQ(info.framework, Framework::vite);
    EXPECT_EQ(info.devCommand, "npm run dev");
    // The script's own number wins over the 5173 that a Vite app gets when its script names no
    // port.
    EXPECT_EQ(info.port, 4000);
    // Without a backend the three server fields stay unset together.
    EXPECT_FALSE(info.serverPath);
    EXPECT_FALSE(info.serverCommand);
    EXPECT_FALSE(info.serverPort);
}

// The root has no package.json. The app is found one level down, but the backend is looked for
// from the folder that was opened, so server/ is found beside client/ and not inside it.
TEST_F(DiscoveryTest, AppInClientFolderWithBackendSearchedFromTheRoot) {
    writePackage(dir / "client", reactApp("client-app", "vite", "vite"));
    writePackage(dir / "server", expressServer("api"));

    const auto discovery = discover();
    ASSERT_TRUE(discovery.singleApp());
    const ProjectInfo& info = discovery.singleApp()->info;
    EXPECT_EQ(info.path, at("client"));
    EXPECT_EQ(info.framework, Framework::vite);
    EXPECT_EQ(info.port, 5173);
    EXPECT_EQ(info.serverPath, at("server"));
    // The app is not on 3000, so the backend takes 3000 with its command unchanged.
    EXPECT_EQ(info.serverCommand, "npm run dev");
    EXPECT_EQ(info.serverPort, 3000);
}

// By alphabet app would come first, and it is also written first, yet client is chosen: a fixed
// list of names decides. A frontend folder added afterwards still goes ahead of client.
TEST_F(DiscoveryTest, KnownFrontendFolderNamesAreTriedInTheirOrder) {
    writePackage(dir / "app", reactApp("from-app", "next"));
    writePackage(dir / "web", reactApp("from-web", "next"));
    writePackage(dir / "client", reactApp("from-client", "next"));
    writePackage(dir / "zzz", reactApp("from-zzz", "next"));
    ASSERT_TRUE(discover().singleApp());
    EXPECT_EQ(discover().singleApp()->info.name, "from-client");

    writePackage(dir / "frontend", reactApp("from-frontend", "next"));
    EXPECT_EQ(discover().singleApp()->info.name, "from-frontend");
}

TEST_F(DiscoveryTest, AnyOtherSubfolderIsFoundWhenTheKnownNamesHoldNoApp) {
    // react-scripts in devDependencies is enough to make this an app. There is a start script but
    // no dev script, so the command is npm start.
    writePackage(dir / "dashboard", {{"devDependencies", {{"react-scripts", "5"}}},
                                     {"scripts", {{"start", "react-scripts start"}}}});
    writePackage(dir / "client", {{"name", "not-react"}});  // exists but is no app

    const auto discovery = discover();
    ASSERT_TRUE(discovery.singleApp());
    const ProjectInfo& info = discovery.singleApp()->info;
    EXPECT_EQ(info.path, at("dashboard"));
    EXPECT_EQ(info.name, "dashboard");  // no name in package.json: the folder's name
    EXPECT_EQ(info.framework, Framework::cra);
    EXPECT_EQ(info.devCommand, "npm start");
    EXPECT_EQ(info.port, 3000);
}

TEST_F(DiscoveryTest, HiddenFoldersAreNeverExamined) {
    // In a visible folder both of these manifests would count as apps, so finding none shows that
    // the leading dot keeps the folders out.
    writePackage(dir / ".next", reactApp("build-output", "next"));
    writePackage(dir / ".git", reactApp("git", "vite"));
    std::filesystem::create_directories(dir / "node_modules" / "react");

    const auto discovery = discover();
    ASSERT_TRUE(discovery.noApps());
    EXPECT_EQ(discovery.noApps()->reason, noProjectSentence);
}

TEST_F(DiscoveryTest, NoAppSentences) {
    EXPECT_EQ(discover().noApps()->reason, noProjectSentence);  // empty folder

    // A package.json at the top changes the answer from "no project here" to "not a React
    // project", although neither folder holds an app.
    writePackage(dir.path(), {{"name", "tool"}, {"dependencies", {{"lodash", "4"}}}});
    const auto discovery = discover();
    ASSERT_TRUE(discovery.noApps());
    EXPECT_EQ(discovery.noApps()->reason, notReactSentence(dir.path().filename().string()));
}

// The filename of a std::filesystem path that ends in a slash is empty. A name taken straight from
// such a path would leave the quotes in the sentence empty.
TEST_F(DiscoveryTest, TrailingSlashStillNamesTheFolder) {
    writePackage(dir.path(), {{"name", "tool"}});
    const auto discovery = ProjectManager().discoverProject(root() + "/");
    ASSERT_TRUE(discovery.noApps());
    EXPECT_EQ(discovery.noApps()->reason, notReactSentence(dir.path().filename().string()));
}

// A folder that does not exist ends like an empty one, with a sentence and not with an exception.
TEST_F(DiscoveryTest, MissingFolderYieldsTheNoProjectSentence) {
    const auto discovery = ProjectManager().discoverProject(at("does-not-exist"));
    ASSERT_TRUE(discovery.noApps());
    EXPECT_EQ(discovery.noApps()->reason, noProjectSentence);
}

// ---- what makes a folder an app ----

struct AppCase {
    const char* what;
    json package;
    std::optional<Framework> framework;  // none: no app
    // The command and port are not compared when no framework is expected; such rows fill them
    // with "" and 0.
    const char* devCommand;
    std::int64_t port;
};

void PrintTo(const AppCase& c, std::ostream* os) { *os << c.what; }

class DetectAppTest : public testing::TestWithParam<AppCase> {};

TEST_P(DetectAppTest, ReadsFrameworkCommandAndPort) {
    test::TempDir dir;
    writePackage(dir.path(), GetParam().package);
    const auto app = ProjectManager().detectApp(dir.path().string());
    // Leaves early because the checks below dereference both optionals, which are empty in a row
    // without an app.
    if (!GetParam().framework) {
        EXPECT_FALSE(app);
        return;
    }
    ASSERT_TRUE(app);
    EXPECT_EQ(app->framework, *GetParam().framework);
    EXPECT_EQ(app->devCommand, GetParam().devCommand);
    EXPECT_EQ(app->port, GetParam().port);
}

// The script that is run also gives the port: with dev "next dev" and start "next start -p 4000"
// the app runs dev, and the 4000 of start is ignored in favour of the default 3000. A number among
// the scripts empties that whole map, so "vite --port 4000" is lost with it and the app falls back
// to npm start on 5173.
INSTANTIATE_TEST_SUITE_P(
    Packages, DetectAppTest,
    testing::Values(
        // The framework names' order decides before the maps' order.
        AppCase{"vite in dependencies, next in devDependencies",
                {{"dependencies", {{"vite", "5"}}}, {"devDependencies", {{"next", "14"}}}},
                Framework::nextjs,
                "npm start",
                3000},
        AppCase{"vite only in devDependencies",
                {{"dependencies", {{"react", "18"}}},
                 {"devDependencies", {{"vite", "5"}}},
                 {"scripts", {{"dev", "vite"}}}},
                Framework::vite,
                "npm run dev",
                5173},
        AppCase{"remix",
                {{"dependencies", {{"@remix-run/react", "2"}, {"react", "18"}}}},
                Framework::remix,
                "npm start",
                3000},
        AppCase{"plain react with a start script port",
                {{"dependencies", {{"react", "18"}}},
                 {"scripts", {{"start", "PORT=3005 node server.js"}}}},
                Framework::unknown,
                "npm start",
                3005},
        AppCase{"dev script port wins over start script port",
                {{"dependencies", {{"next", "14"}}},
                 {"scripts", {{"dev", "next dev"}, {"start", "next start -p 4000"}}}},
                Framework::nextjs,
                "npm run dev",
                3000},
        AppCase{"twenty nines fall back to the default port",
                {{"dependencies", {{"next", "14"}}},
                 {"scripts", {{"dev", "next dev -p 99999999999999999999"}}}},
                Framework::nextjs,
                "npm run dev",
                3000},
        // One non-string value spoils the whole map.
        AppCase{"dependencies with a non-string value count as empty",
                {{"dependencies", {{"next", "14"}, {"odd", {{"x", 1}}}}}},
                std::nullopt,
                "",
                0},
        AppCase{"scripts with a non-string value count as empty",
                {{"dependencies", {{"vite", "5"}}},
                 {"scripts", {{"dev", "vite --port 4000"}, {"n", 1}}}},
                Framework::vite,
                "npm start",
                5173},
        AppCase{"dependencies that are an array",
                {{"dependencies", json::array({"react"})}},
                std::nullopt,
                "",
                0},
        AppCase{"react only as a peer dependency",
                {{"peerDependencies", {{"react", "18"}}}},
                std::nullopt,
                "",
                0}),
    [](const testing::TestParamInfo<AppCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and the
        // descriptions contain blanks and commas.
        return "case" + std::to_string(info.index);
    });

TEST(DetectApp, NameFallsBackToTheFolderWhenNotAString) {
    test::TempDir dir;
    writePackage(dir / "storefront", {{"name", 42}, {"dependencies", {{"react", "18"}}}});
    const auto app = ProjectManager().detectApp((dir / "storefront").string());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->name, "storefront");
    EXPECT_EQ(app->path, (dir / "storefront").string());
    EXPECT_EQ(app->id.size(), 36u);
    // The id is made for each detection and not derived from the path, so it cannot be used to
    // recognise the same app in a later discovery.
    EXPECT_NE(ProjectManager().detectApp((dir / "storefront").string())->id, app->id);
}

// ---- package.json that cannot be used ----

TEST(ReadPackageJSON, UnusableFilesCountAsAbsentWithoutHanging) {
    test::TempDir dir;
    const auto root = dir.path().string();
    // The file is there, though unusable, so the sentence about a project that is not React is
    // expected and not the one about no project.
    const std::string sentence = notReactSentence(dir.path().filename().string());
    // Checks the direct read and the whole discovery, then clears the name so that the next step
    // can put another kind of entry there. remove_all is needed because one step makes a folder;
    // for a link it removes the link and leaves the target alone.
    const auto expectNoApp = [&](const char* what) {
        EXPECT_FALSE(ProjectManager().readPackageJSON(root)) << what;
        const auto discovery = ProjectManager().discoverProject(root);
        ASSERT_TRUE(discovery.noApps()) << what;
        EXPECT_EQ(discovery.noApps()->reason, sentence) << what;
        std::filesystem::remove_all(dir / "package.json");
    };

    test::writeFile(dir / "package.json", R"({"dependencies": {"react": "18"},)");
    expectNoApp("invalid JSON");
    // Well-formed JSON with a usable manifest inside: it is refused because the top level has to
    // be an object.
    test::writeFile(dir / "package.json", R"([{"dependencies": {"react": "18"}}])");
    expectNoApp("top level is an array");
    test::writeFile(dir / "package.json", "");
    expectNoApp("empty file");
    std::filesystem::create_directory(dir / "package.json");
    expectNoApp("a folder named package.json");
    // A FIFO or a device must neither block discovery nor be read without end.
    ASSERT_EQ(::mkfifo((dir / "package.json").c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits until somebody opens it for writing, which would
    // hang discovery here.
    expectNoApp("a FIFO without a writer");
    // The device reports a size of 0 and then delivers bytes without end, so a look at the size
    // alone would let it through. The link also shows that the target's kind counts, not the
    // entry's name.
    std::filesystem::create_symlink("/dev/zero", dir / "package.json");
    expectNoApp("a link to /dev/zero");
    // Bigger than any real manifest: not read into memory.
    json big = {{"dependencies", {{"react", "18"}}},
                {"padding", std::string(ProjectManager::maxManifestBytes, 'x')}};
    // The padding alone is as long as the limit, so the keys and braces around it push the file
    // over. Everything else about the manifest is valid, which leaves the size as the one reason
    // to refuse it.
    test::writeFile(dir / "package.json", big.dump());
    expectNoApp("an oversized file");
}

// ---- monorepos ----

class MonorepoTest : public DiscoveryTest {};

TEST_F(MonorepoTest, EveryMarkerMakesAMonorepoEvenWithAReactRoot) {
    // A row names either a marker file or, with an empty name, the value to store under
    // "workspaces". The null in the last row shows that the key's presence counts and not its
    // content.
    const std::vector<std::pair<std::string, json>> markers = {
        {"turbo.json", nullptr},       {"pnpm-workspace.yaml", nullptr},
        {"lerna.json", nullptr},       {"nx.json", nullptr},
        {"", json::array({"apps/*"})}, {"", nullptr}};  // "workspaces" with any value
    for (const auto& [file, workspaces] : markers) {
        // Each marker gets its own folder; one left over from an earlier turn would let the later
        // rows pass by itself.
        test::TempDir repo;
        // The root is a Vite app in its own right. If it were examined as an app before the
        // markers are checked, it would come back as a single app.
        json package = reactApp("root", "vite");
        if (!file.empty()) {
            test::writeFile(repo / file, "{}");
        } else {
            package["workspaces"] = workspaces;
        }
        writePackage(repo.path(), package);
        const auto discovery = ProjectManager().discoverProject(repo.path().string());
        ASSERT_TRUE(discovery.noApps()) << file << workspaces;
        EXPECT_EQ(discovery.noApps()->reason, monorepoSentence);
    }
}

TEST_F(MonorepoTest, OneNextAppBesideAnExpressApiRunsAtOnceWithTheBackendOn3001) {
    test::writeFile(dir / "turbo.json", "{}");
    writePackage(dir / "apps" / "web", reactApp("web", "next", "next dev"));
    writePackage(dir / "apps" / "api", expressServer("api"));

    const auto discovery = discover();
    ASSERT_TRUE(discovery.singleApp());
    const ProjectInfo& info = discovery.singleApp()->info;
    EXPECT_EQ(info.path, at("apps/web"));
    EXPECT_EQ(info.framework, Framework::nextjs);
    EXPECT_EQ(info.port, 3000);
    EXPECT_EQ(info.serverPath, at("apps/api"));
    // The app holds 3000, so the backend moves to 3001. Its command "npm run dev" contains no -p,
    // so the flag is added at the end.
    EXPECT_EQ(info.serverCommand, "npm run dev -p 3001");
    EXPECT_EQ(info.serverPort, 3001);
}

TEST_F(MonorepoTest, SeveralAppsAreOfferedSortedByNameWithRootAndBackend) {
    writePackage(dir.path(), {{"workspaces", {"apps/*", "packages/*"}}});
    writePackage(dir / "apps" / "one", reactApp("admin", "vite", "vite"));
    writePackage(dir / "apps" / "two", reactApp("Web", "next", "next dev"));
    // This app could be started, and its name would sort to the front of the list if the hidden
    // folder were read.
    writePackage(dir / "apps" / ".cache", reactApp("Aaa-hidden", "next", "next dev"));
    writePackage(dir / "packages" / "docs", {{"name", "docs"},
                                             {"scripts", {{"start", "next start"}}},
                                             {"dependencies", {{"next", "*"}}}});
    writePackage(dir / "packages" / "ui-server", expressServer("never-a-backend"));
    // Libraries of the workspace: React among their dependencies but nothing to start.
    writePackage(dir / "packages" / "ui", reactApp("@repo/ui", "react"));
    // It has scripts, but neither dev nor start, so Vite among its devDependencies does not make
    // it an app. The docs package above has just a start script and is offered.
    writePackage(dir / "apps" / "kit", {{"name", "@repo/kit"},
                                        {"scripts", {{"build", "tsc"}, {"lint", "eslint ."}}},
                                        {"devDependencies", {{"vite", "*"}}}});
    test::writeFile(dir / "backend" / "Gemfile", "source 'https://rubygems.org'\ngem 'rails'\n");

    const auto discovery = discover();
    ASSERT_TRUE(discovery.multipleApps());
    const auto& offer = *discovery.multipleApps();
    std::vector<std::string> names;
    for (const auto& app : offer.apps) names.push_back(app.name);
    // Sorted by package name, not by folder, and by character code: upper-case "W" comes before
    // lower-case "a", so "Web" stands ahead of "admin".
    EXPECT_EQ(names, (std::vector<std::string>{"Web", "admin", "docs"}));
    EXPECT_EQ(offer.rootPath, root());
    // packages/ is never searched for a backend; the root's backend/ is.
    ASSERT_TRUE(offer.backend);
    EXPECT_EQ(offer.backend->type, BackendType::rails);
    EXPECT_EQ(offer.backend->path, at("backend"));
}

// Equal names keep the order in which the folders are searched, apps/ before packages/, so the
// sort must be stable. packages/b is written first to show that the order of creation plays no
// part.
TEST_F(MonorepoTest, AppsWithEqualNamesKeepAppsBeforePackages) {
    test::writeFile(dir / "nx.json", "{}");
    writePackage(dir / "packages" / "b", reactApp("same", "vite", "vite"));
    writePackage(dir / "apps" / "a", reactApp("same", "next", "next dev"));
    writePackage(dir / "apps" / "c", reactApp("other", "next", "next dev"));

    const auto discovery = discover();
    ASSERT_TRUE(discovery.multipleApps());
    const auto& apps = discovery.multipleApps()->apps;
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0].name, "other");
    EXPECT_EQ(apps[1].path, at("apps/a"));
    EXPECT_EQ(apps[2].path, at("packages/b"));
}

// ---- backends ----

struct BackendCase {
    const char* what;
    const char* gemfile;  // nullptr: none
    std::optional<json> package;
    std::optional<BackendType> type;
    const char* command;
};

void PrintTo(const BackendCase& c, std::ostream* os) { *os << c.what; }

class DetectBackendTest : public testing::TestWithParam<BackendCase> {};

TEST_P(DetectBackendTest, RecognisesTheKind) {
    test::TempDir dir;
    // A row may supply both files. The Gemfile is judged first, and package.json is consulted when
    // it does not name rails.
    if (GetParam().gemfile) test::writeFile(dir / "Gemfile", GetParam().gemfile);
    if (GetParam().package) writePackage(dir.path(), *GetParam().package);
    const auto backend = ProjectManager().detectBackend(dir.path().string());
    if (!GetParam().type) {
        EXPECT_FALSE(backend) << GetParam().what;
        return;
    }
    ASSERT_TRUE(backend) << GetParam().what;
    EXPECT_EQ(backend->type, *GetParam().type) << GetParam().what;
    EXPECT_EQ(backend->command, GetParam().command) << GetParam().what;
    // The port by kind alone. It is not final: makeProjectInfo chooses the backend's port from the
    // app's.
    EXPECT_EQ(backend->port, *GetParam().type == BackendType::rails ? 3000 : 3001);
}

// The version managers are tried in turn, joined by ||, with their error output dropped. The
// semicolon before bundle exec, in place of &&, lets the server start whatever the last attempt
// returned. The text is compared whole.
const char* const railsCommand =
    "source /opt/homebrew/opt/asdf/libexec/asdf.sh 2>/dev/null || source ~/.asdf/asdf.sh "
    "2>/dev/null || eval \"$(rbenv init -)\" 2>/dev/null; bundle exec rails server";

// For the command, start goes before server: with both scripts the result is npm start, with
// server alone npm run server, and without scripts npm start again. A server script is enough to
// make a node backend, while express counts only among dependencies. The Gemfile with invalid
// UTF-8 names rails and is still not accepted.
INSTANTIATE_TEST_SUITE_P(
    Folders, DetectBackendTest,
    testing::Values(
        BackendCase{"rails gemfile", "gem 'rails', '~> 7.1'\n",
                    json{{"dependencies", {{"express", "4"}}}}, BackendType::rails, railsCommand},
        BackendCase{"gemfile without rails falls through", "gem 'sinatra'\n",
                    json{{"dependencies", {{"express", "4"}}}, {"scripts", {{"start", "x"}}}},
                    BackendType::express, "npm start"},
        BackendCase{"gemfile that is not UTF-8", "gem 'rails' \xff\xfe\n", std::nullopt,
                    std::nullopt, ""},
        BackendCase{
            "fastify with a server script", nullptr,
            json{{"dependencies", {{"fastify", "4"}}}, {"scripts", {{"server", "node s.js"}}}},
            BackendType::fastify, "npm run server"},
        BackendCase{"koa", nullptr, json{{"dependencies", {{"koa", "2"}}}}, BackendType::node,
                    "npm start"},
        BackendCase{"hono", nullptr, json{{"dependencies", {{"hono", "4"}}}}, BackendType::node,
                    "npm start"},
        BackendCase{"server script only", nullptr,
                    json{{"scripts", {{"server", "node s.js"}, {"start", "node s.js"}}}},
                    BackendType::node, "npm start"},
        BackendCase{"express only in devDependencies", nullptr,
                    json{{"devDependencies", {{"express", "4"}}}}, std::nullopt, ""},
        BackendCase{"nothing", nullptr, std::nullopt, std::nullopt, ""}),
    [](const testing::TestParamInfo<BackendCase>& info) {
        return "case" + std::to_string(info.index);
    });

// Each step adds a folder of higher rank and asks again: api goes before apps/api, backend before
// api, server before backend. The weaker folders stay in place, so the new one has to win against
// all of them.
TEST(FindBackend, FolderNamesAreTriedInOrder) {
    test::TempDir dir;
    writePackage(dir / "apps" / "api", expressServer("apps-api"));
    writePackage(dir / "api", expressServer("api"));
    EXPECT_EQ(ProjectManager().findBackend(dir.path().string())->name, "api");
    // Double quotes here and single quotes in the table above: both spellings are recognised.
    test::writeFile(dir / "backend" / "Gemfile", "gem \"rails\"\n");
    EXPECT_EQ(ProjectManager().findBackend(dir.path().string())->type, BackendType::rails);
    writePackage(dir / "server", expressServer("server"));
    EXPECT_EQ(ProjectManager().findBackend(dir.path().string())->name, "server");
}

// ---- makeProjectInfo ----

struct InfoCase {
    std::int64_t appPort;
    const char* backendCommand;  // nullptr: no backend
    std::optional<std::string> serverCommand;
    std::optional<std::int64_t> serverPort;
};

void PrintTo(const InfoCase& c, std::ostream* os) {
    *os << "app port " << c.appPort << ", backend command "
        << (c.backendCommand ? c.backendCommand : "(none)");
}

class MakeProjectInfoTest : public testing::TestWithParam<InfoCase> {};

TEST_P(MakeProjectInfoTest, BackendPortRule) {
    DiscoveredApp app{"ID", "/p/web", "web", Framework::nextjs, "npm run dev", GetParam().appPort};
    std::optional<DiscoveredBackend> backend;
    if (GetParam().backendCommand) {
        // The backend enters with 3001 in each row that has one, yet rows with the app on 5173
        // expect 3000, so the outcome follows from the app's port and not from this value.
        backend = DiscoveredBackend{"/p/api", "api", GetParam().backendCommand, 3001,
                                    BackendType::express};
    }
    const auto info = ProjectManager::makeProjectInfo(app, backend);
    EXPECT_EQ(info.path, "/p/web");
    EXPECT_EQ(info.name, "web");
    EXPECT_EQ(info.framework, Framework::nextjs);
    EXPECT_EQ(info.devCommand, "npm run dev");
    EXPECT_EQ(info.port, GetParam().appPort);
    EXPECT_EQ(info.serverPath, backend ? std::optional<std::string>("/p/api") : std::nullopt);
    EXPECT_EQ(info.serverCommand, GetParam().serverCommand);
    EXPECT_EQ(info.serverPort, GetParam().serverPort);
}

// An app on 3000 sends the backend to 3001 and has its command rewritten; with an app on 5173 the
// command is passed on untouched. The rewriting replaces every -p that has a number, with any run
// of blanks or none between them, so -p5000 is changed too, although parsePort does not accept
// that form.
INSTANTIATE_TEST_SUITE_P(
    Rules, MakeProjectInfoTest,
    testing::Values(InfoCase{3000, nullptr, std::nullopt, std::nullopt},
                    InfoCase{5173, "npm run dev -- -p 4000", "npm run dev -- -p 4000", 3000},
                    InfoCase{5173, railsCommand, std::string(railsCommand), 3000},
                    InfoCase{3000, "npm start", "npm start -p 3001", 3001},
                    InfoCase{3000, "npm run dev -- -p 4000", "npm run dev -- -p 3001", 3001},
                    InfoCase{3000, "a -p 4000 && b -p5000 -p  6000",
                             "a -p 3001 && b -p 3001 -p 3001", 3001},
                    // "-p " present but no number after any -p: the text stays.
                    InfoCase{3000, "serve -p $PORT", "serve -p $PORT", 3001}));
