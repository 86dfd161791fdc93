// The folders of src/ are layers: a folder includes only from itself and from the folders
// this table allows, so a lower layer can never reach a higher one, and nothing below the
// views sees a toolkit header. A new folder must be added here before it builds green.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folders that may use the toolkit: the widgets every screen shares, the screens, and the
// shell on top.
const std::set<std::string> screens = {"canvas", "chat", "start", "git_ui"};
const std::set<std::string> views = {"widgets", "canvas", "chat", "start", "git_ui", "app"};

// What each folder may include besides itself. The widgets include only what lies below the
// views; the screens include the widgets; the shell (app) includes every screen. Between
// screens only the headers named in screenIncludes() are allowed.
std::map<std::string, std::set<std::string>> allowedIncludes() {
    const std::set<std::string> services = {"platform", "project", "storage",
                                            "tracking", "git",     "agent"};
    std::set<std::string> belowViews = services;
    belowViews.insert(
        {"inspect", "preview", "prompt", "terminal", "git_rules", "state", "clone", "start_logic"});
    std::set<std::string> belowScreens = belowViews;
    belowScreens.insert("widgets");
    std::set<std::string> belowShell = belowScreens;
    belowShell.insert(screens.begin(), screens.end());

    std::map<std::string, std::set<std::string>> table = {
        {"platform", {}},
        {"project", {"platform"}},
        {"storage", {"platform"}},
        {"tracking", {"platform"}},
        {"git", {"platform", "storage", "tracking"}},
        {"agent", {"platform", "tracking"}},
        {"inspect", {"platform"}},
        {"preview", {"platform", "inspect"}},
        {"prompt", {"platform", "inspect", "project"}},
        {"terminal", {"platform"}},
        {"git_rules", {"platform", "tracking", "git"}},
        {"state", services},
        {"clone", {"platform", "storage", "git"}},
        {"start_logic", {"platform", "project", "storage", "git", "state"}},
        {"widgets", belowViews},
        {"app", belowShell},
        {".", {"app"}},  // main.cpp
    };
    for (const auto& screen : screens) table[screen] = belowScreens;
    return table;
}

// The headers of another screen (or of the shell) a screen may include: the few that hold
// the house together, each by name.
std::map<std::string, std::set<std::string>> screenIncludes() {
    return {
        // The canvas holds the chat panel and the git status control.
        {"canvas", {"chat/chat_panel.h", "git_ui/git_status_compact.h"}},
        // While it opens a project the start screen holds the menu's Open Project action,
        // found by its name.
        {"start", {"app/app_menu.h"}},
    };
}

// Headers that belong to the views: a file below them that includes one would drag the
// toolkit into vantry_core.
bool isToolkitHeader(const std::string& header) {
    static const std::regex toolkit(R"(^(gtkmm|gtk|gdk|gdkmm|webkit|vte)[/.\-])");
    return std::regex_search(header, toolkit);
}

struct Include {
    std::string file;  // relative to src/
    int line;
    std::string header;
    bool quoted;
};

std::vector<Include> includesOf(const fs::path& source, const std::string& relative) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> found;
    std::ifstream in(source);
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        std::smatch match;
        if (std::regex_search(text, match, include))
            found.push_back({relative, line, match[2].str(), match[1].str() == "\""});
    }
    return found;
}

std::string folderOf(const std::string& relative) {
    const auto slash = relative.find('/');
    return slash == std::string::npos ? "." : relative.substr(0, slash);
}

std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "nothing" : text;
}

}  // namespace

TEST(LayerIncludes, NoFolderIncludesFromALayerAboveIt) {
    const fs::path src = fs::path(VANTRY_SOURCE_DIR) / "src";
    const auto table = allowedIncludes();
    const auto named = screenIncludes();
    std::set<std::string> namedIncludesSeen;
    std::vector<std::string> violations;
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() ||
            (extension != ".h" && extension != ".cpp" && extension != ".in"))
            continue;
        const std::string relative = fs::relative(entry.path(), src).generic_string();
        const std::string folder = folderOf(relative);
        const auto allowed = table.find(folder);
        if (allowed == table.end()) {
            violations.push_back(relative + ": the folder " + folder +
                                 " has no place in the layer table");
            continue;
        }
        for (const auto& include : includesOf(entry.path(), relative)) {
            ++checked;
            const std::string where = include.file + ":" + std::to_string(include.line);
            if (!views.contains(folder) && isToolkitHeader(include.header)) {
                violations.push_back(where + " includes <" + include.header +
                                     ">: only the views (" + joined(views) +
                                     ") may use the toolkit");
                continue;
            }
            if (!include.quoted) continue;
            const auto slash = include.header.find('/');
            if (slash == std::string::npos) continue;  // build_settings.h and the like
            const std::string target = include.header.substr(0, slash);
            if (target == folder || allowed->second.contains(target)) continue;
            if (const auto exceptions = named.find(folder);
                exceptions != named.end() && exceptions->second.contains(include.header)) {
                namedIncludesSeen.insert(folder + " -> " + include.header);
                continue;
            }
            violations.push_back(where + " includes \"" + include.header + "\": " + folder +
                                 " may include only from " + joined(allowed->second));
        }
    }
    // A named include that nothing uses any more is dropped from the table, so the table
    // never allows more than the house needs.
    for (const auto& [folder, headers] : named)
        for (const auto& header : headers)
            if (!namedIncludesSeen.contains(folder + " -> " + header))
                violations.push_back("the table names " + folder + " -> " + header +
                                     ", which no file of " + folder + " includes any more");
    EXPECT_GT(checked, 0) << "no includes found under " << src;
    std::string report;
    for (const auto& violation : violations) report += "  " + violation + "\n";
    EXPECT_TRUE(violations.empty()) << "Includes that cross the layers upward:\n" << report;
}
