#include "project/project_manager.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "platform/file_manager.h"

namespace vantry {

namespace {

using StringMap = std::map<std::string, std::string, std::less<>>;

std::string joinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    path += '/';
    path += name;
    return path;
}

// The last component of a path the way a user reads it: trailing slashes do not count.
std::string lastPathComponent(const std::string& path) {
    const auto end = path.find_last_not_of('/');
    if (end == std::string::npos) return path.empty() ? path : "/";
    const auto slash = path.rfind('/', end);
    const auto start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end + 1 - start);
}

bool isHidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

// A field read as a map of strings: anything but an object whose every value is a string
// counts as empty, so one odd entry never half-counts.
StringMap stringMap(const nlohmann::json& object, const char* key) {
    const auto field = object.find(key);
    if (field == object.end() || !field->is_object()) return {};
    StringMap map;
    for (const auto& [name, value] : field->items()) {
        if (!value.is_string()) return {};
        map.emplace(name, value.get<std::string>());
    }
    return map;
}

std::string nameOf(const nlohmann::json& packageJSON, const std::string& folder) {
    const auto name = packageJSON.find("name");
    if (name != packageJSON.end() && name->is_string()) return name->get<std::string>();
    return lastPathComponent(folder);
}

// The blanks of a regular expression's \s.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct Match {
    std::size_t begin;        // where the literal starts
    std::size_t digitsBegin;  // where the number starts
    std::size_t end;          // one past the number's last digit
};

// What may stand between a literal and its number: nothing (literal(\d+)), any blanks
// (literal\s*\d+) or at least one blank (literal\s+(\d+)).
enum class Blanks { none, any, atLeastOne };

// The leftmost match of `literal`, the blanks, then one or more digits, searched from `from`
// on. Scanned by hand in one pass with the same matches as those regular expressions: a
// backtracking regex engine recurses per character, and a long script text in a user's
// package.json could exhaust the stack of the thread running discovery.
std::optional<Match> findNumberAfter(std::string_view text, std::string_view literal, Blanks blanks,
                                     std::size_t from = 0) {
    for (auto at = text.find(literal, from); at != std::string_view::npos;
         at = text.find(literal, at + 1)) {
        std::size_t i = at + literal.size();
        if (blanks != Blanks::none) {
            const std::size_t blanksBegin = i;
            while (i < text.size() && isBlank(text[i])) ++i;
            if (blanks == Blanks::atLeastOne && i == blanksBegin) continue;
        }
        const std::size_t digitsBegin = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        if (i > digitsBegin) return Match{at, digitsBegin, i};
    }
    return std::nullopt;
}

// A decimal number as a TCP port; nothing for 0 or anything above 65535, however many
// digits it has.
std::optional<std::int64_t> portFromDigits(std::string_view digits) {
    std::int64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return value;
}

bool isValidUtf8(const std::string& text) {
    const char* end = nullptr;
    return g_utf8_validate_len(text.data(), text.size(), &end) == TRUE;
}

constexpr std::array<std::pair<std::string_view, ProjectInfo::Framework>, 5> frameworkPackages{{
    {"next", ProjectInfo::Framework::nextjs},
    {"vite", ProjectInfo::Framework::vite},
    {"react-scripts", ProjectInfo::Framework::cra},
    {"@remix-run/react", ProjectInfo::Framework::remix},
    {"react", ProjectInfo::Framework::unknown},
}};

constexpr std::array<std::string_view, 4> monorepoMarkers{"turbo.json", "pnpm-workspace.yaml",
                                                          "lerna.json", "nx.json"};

constexpr std::array<std::string_view, 4> frontendFolders{"frontend", "client", "web", "app"};

constexpr std::array<std::string_view, 9> backendFolders{
    "server",      "backend",      "api",     "rails-backend", "rails", "apps/rails-backend",
    "apps/server", "apps/backend", "apps/api"};

constexpr std::string_view railsCommand =
    "source /opt/homebrew/opt/asdf/libexec/asdf.sh 2>/dev/null || source ~/.asdf/asdf.sh "
    "2>/dev/null || eval \"$(rbenv init -)\" 2>/dev/null; bundle exec rails server";

constexpr std::string_view noReactProjectReason =
    "Couldn't find a React project in this folder. Try selecting the folder that contains your "
    "project files.";
constexpr std::string_view notReactSuffix =
    "' doesn't appear to be a React project. Vantry works with Next.js, Vite, and Create React "
    "App projects.";
constexpr std::string_view emptyMonorepoReason =
    "No React apps found in this monorepo. Looked in apps/ and packages/ directories.";

}  // namespace

ProjectManager::ProjectManager(const FileManager& fm) : fm_(fm) {}

ProjectManager::ProjectManager() : ProjectManager(FileManager::defaultManager()) {}

ProjectDiscovery ProjectManager::discoverProject(const std::string& rootPath) const {
    if (isMonorepo(rootPath)) return discoverMonorepoApps(rootPath);

    if (auto app = detectApp(rootPath)) return singleAppFromRoot(*app, rootPath);

    for (const auto folder : frontendFolders) {
        const auto path = joinPath(rootPath, folder);
        if (!fm_.fileExists(path)) continue;
        if (auto app = detectApp(path)) return singleAppFromRoot(*app, rootPath);
    }

    if (const auto entries = fm_.contentsOfDirectory(rootPath)) {
        for (const auto& entry : *entries) {
            if (isHidden(entry)) continue;
            const auto path = joinPath(rootPath, entry);
            if (!fm_.isDirectory(path)) continue;
            if (auto app = detectApp(path)) return singleAppFromRoot(*app, rootPath);
        }
    }

    if (fm_.fileExists(joinPath(rootPath, "package.json"))) {
        std::string reason = "'" + lastPathComponent(rootPath);
        reason += notReactSuffix;
        return {ProjectDiscovery::NoApps{std::move(reason)}};
    }
    return {ProjectDiscovery::NoApps{std::string(noReactProjectReason)}};
}

bool ProjectManager::isMonorepo(const std::string& rootPath) const {
    for (const auto marker : monorepoMarkers) {
        if (fm_.fileExists(joinPath(rootPath, marker))) return true;
    }
    const auto packageJSON = readPackageJSON(rootPath);
    return packageJSON && packageJSON->contains("workspaces");
}

ProjectDiscovery ProjectManager::discoverMonorepoApps(const std::string& rootPath) const {
    std::vector<DiscoveredApp> apps;
    std::optional<DiscoveredBackend> backend;

    // Each folder of apps/ and packages/ is looked at on its own; nothing below it is listed.
    const auto scan = [&](std::string_view group, bool lookForBackend) {
        const auto groupPath = joinPath(rootPath, group);
        const auto entries = fm_.contentsOfDirectory(groupPath);
        if (!entries) return;
        for (const auto& entry : *entries) {
            if (isHidden(entry)) continue;
            const auto path = joinPath(groupPath, entry);
            if (!fm_.isDirectory(path)) continue;
            if (auto app = detectApp(path)) {
                // A library of the workspace (React among its dependencies, but neither a
                // "dev" nor a "start" script) has nothing to start.
                if (hasRunScript(path)) apps.push_back(std::move(*app));
            } else if (lookForBackend && !backend) {
                backend = detectBackend(path);
            }
        }
    };
    scan("apps", true);
    scan("packages", false);
    if (!backend) backend = findBackend(rootPath);

    if (apps.size() == 1) return {ProjectDiscovery::SingleApp{makeProjectInfo(apps[0], backend)}};
    if (apps.empty()) return {ProjectDiscovery::NoApps{std::string(emptyMonorepoReason)}};

    // Byte order of UTF-8 is code-point order, so upper case sorts before lower case.
    std::stable_sort(apps.begin(), apps.end(), [](const DiscoveredApp& a, const DiscoveredApp& b) {
        return a.name < b.name;
    });
    return {ProjectDiscovery::MultipleApps{std::move(apps), std::move(backend), rootPath}};
}

std::optional<DiscoveredApp> ProjectManager::detectApp(const std::string& path) const {
    const auto packageJSON = readPackageJSON(path);
    if (!packageJSON) return std::nullopt;

    const auto scripts = stringMap(*packageJSON, "scripts");
    const auto dependencies = stringMap(*packageJSON, "dependencies");
    const auto devDependencies = stringMap(*packageJSON, "devDependencies");

    // The order of the names decides before the order of the maps.
    std::optional<ProjectInfo::Framework> framework;
    for (const auto& [package, candidate] : frameworkPackages) {
        if (dependencies.contains(package) || devDependencies.contains(package)) {
            framework = candidate;
            break;
        }
    }
    if (!framework) return std::nullopt;

    DiscoveredApp app;
    app.id = DiscoveredApp::newId();
    app.path = path;
    app.name = nameOf(*packageJSON, path);
    app.framework = *framework;
    app.devCommand = scripts.contains("dev") ? "npm run dev" : "npm start";

    auto script = scripts.find("dev");
    if (script == scripts.end()) script = scripts.find("start");
    std::optional<std::int64_t> port;
    if (script != scripts.end()) port = parsePort(script->second);
    app.port = port.value_or(defaultPort(*framework));
    return app;
}

std::optional<DiscoveredBackend> ProjectManager::detectBackend(const std::string& path) const {
    const auto gemfile = fm_.contents(joinPath(path, "Gemfile"), maxManifestBytes);
    if (gemfile && isValidUtf8(*gemfile) && gemfile->find("rails") != std::string::npos) {
        return DiscoveredBackend{path, lastPathComponent(path), std::string(railsCommand), 3000,
                                 DiscoveredBackend::BackendType::rails};
    }

    const auto packageJSON = readPackageJSON(path);
    if (!packageJSON) return std::nullopt;
    const auto scripts = stringMap(*packageJSON, "scripts");
    const auto dependencies = stringMap(*packageJSON, "dependencies");

    DiscoveredBackend::BackendType type;
    if (dependencies.contains("express")) {
        type = DiscoveredBackend::BackendType::express;
    } else if (dependencies.contains("fastify")) {
        type = DiscoveredBackend::BackendType::fastify;
    } else if (dependencies.contains("koa") || dependencies.contains("hono") ||
               scripts.contains("server")) {
        type = DiscoveredBackend::BackendType::node;
    } else {
        return std::nullopt;
    }

    std::string command = "npm start";
    if (scripts.contains("dev")) {
        command = "npm run dev";
    } else if (scripts.contains("start")) {
        command = "npm start";
    } else if (scripts.contains("server")) {
        command = "npm run server";
    }
    return DiscoveredBackend{path, nameOf(*packageJSON, path), std::move(command), 3001, type};
}

bool ProjectManager::hasRunScript(const std::string& path) const {
    const auto packageJSON = readPackageJSON(path);
    if (!packageJSON) return false;
    const auto scripts = stringMap(*packageJSON, "scripts");
    return scripts.contains("dev") || scripts.contains("start");
}

std::optional<DiscoveredBackend> ProjectManager::findBackend(const std::string& rootPath) const {
    for (const auto folder : backendFolders) {
        if (auto backend = detectBackend(joinPath(rootPath, folder))) return backend;
    }
    return std::nullopt;
}

std::optional<nlohmann::json> ProjectManager::readPackageJSON(const std::string& path) const {
    const auto text = fm_.contents(joinPath(path, "package.json"), maxManifestBytes);
    if (!text) return std::nullopt;
    auto json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return std::nullopt;  // also a parse failure (discarded)
    return json;
}

std::optional<std::int64_t> ProjectManager::parsePort(std::string_view script) {
    // In this order; the first one that matches decides, even when its number is unusable.
    static constexpr std::array<std::pair<std::string_view, Blanks>, 5> patterns{{
        {"-p", Blanks::atLeastOne},      // -p\s+(\d+)
        {"--port", Blanks::atLeastOne},  // --port\s+(\d+)
        {"--port=", Blanks::none},       // --port=(\d+)
        {"-p=", Blanks::none},           // -p=(\d+)
        {"PORT=", Blanks::none},         // PORT=(\d+)
    }};
    for (const auto& [literal, blanks] : patterns) {
        if (const auto match = findNumberAfter(script, literal, blanks)) {
            return portFromDigits(
                script.substr(match->digitsBegin, match->end - match->digitsBegin));
        }
    }
    return std::nullopt;
}

ProjectInfo ProjectManager::makeProjectInfo(const DiscoveredApp& app,
                                            const std::optional<DiscoveredBackend>& backend) {
    ProjectInfo info;
    info.path = app.path;
    info.name = app.name;
    info.framework = app.framework;
    info.devCommand = app.devCommand;
    info.port = app.port;
    if (!backend) return info;

    info.serverPath = backend->path;
    if (app.port != 3000) {
        info.serverCommand = backend->command;
        info.serverPort = 3000;
        return info;
    }

    // The app holds 3000, so the backend moves to 3001.
    std::string command = backend->command;
    if (command.find("-p ") != std::string::npos) {
        std::string moved;
        std::size_t copied = 0;
        while (const auto match = findNumberAfter(command, "-p", Blanks::any, copied)) {
            moved.append(command, copied, match->begin - copied);
            moved += "-p 3001";
            copied = match->end;
        }
        moved.append(command, copied);
        command = std::move(moved);
    } else {
        command += " -p 3001";
    }
    info.serverCommand = std::move(command);
    info.serverPort = 3001;
    return info;
}

ProjectDiscovery ProjectManager::singleAppFromRoot(const DiscoveredApp& app,
                                                   const std::string& rootPath) const {
    // The backend sits beside the app, so it is looked for from the root.
    return {ProjectDiscovery::SingleApp{makeProjectInfo(app, findBackend(rootPath))}};
}

}  // namespace vantry
