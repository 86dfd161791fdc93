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

const std::set<std::string> views = {"app", "canvas", "chat", "start", "git_ui"};

// What each folder may include besides itself. Views may include anything below them and
// each other (the canvas holds the chat panel; the shell holds every screen).
std::map<std::string, std::set<std::string>> allowedIncludes() {
    const std::set<std::string> services = {"platform", "project", "storage",
                                            "tracking", "git",     "agent"};
    std::set<std::string> belowViews = services;
    belowViews.insert(
        {"inspect", "preview", "prompt", "terminal", "git_rules", "state", "clone", "start_logic"});
    std::set<std::string> everything = belowViews;
    everything.insert(views.begin(), views.end());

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
        {".", {"app"}},  // main.cpp
    };
    for (const auto& view : views) table[view] = everything;
    return table;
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
            violations.push_back(where + " includes \"" + include.header + "\": " + folder +
                                 " may include only from " + joined(allowed->second));
        }
    }
    EXPECT_GT(checked, 0) << "no includes found under " << src;
    std::string report;
    for (const auto& violation : violations) report += "  " + violation + "\n";
    EXPECT_TRUE(violations.empty()) << "Includes that cross the layers upward:\n" << report;
}
