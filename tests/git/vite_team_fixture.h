#pragma once

// A team around a fresh Vite React app: the app is committed and pushed to a bare origin,
// the teammate's clone has it too, and the user's clone also holds the installed packages,
// untracked and not ignored, as a project that never ignored node_modules has them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "git_team_fixture.h"

namespace vantry::test {

// The stylesheet of a fresh app; the rules are far enough apart that changes to two of them
// never touch each other.
inline std::string appCss() {
    return "#root {\n  max-width: 1280px;\n  margin: 0 auto;\n}\n\n"
           ".logo {\n  height: 6em;\n  padding: 1.5em;\n}\n\n"
           ".card {\n  padding: 2em;\n}\n\n"
           ".read-the-docs {\n  color: #888;\n}\n";
}

// The text with the first `from` replaced by `to`; a `from` that is not there fails the test.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

inline constexpr const char* installedPackage = "node_modules/react/index.js";

// Commits the app in the user's clone, pushes it, brings the teammate's clone level with it,
// and gives the user's clone its installed packages.
inline void addViteApp(GitTeamTest& t) {
    const std::map<std::string, std::string> app = {
        {"package.json",
         "{\n  \"name\": \"vite-project\",\n  \"private\": true,\n  \"type\": \"module\",\n"
         "  \"scripts\": { \"dev\": \"vite\", \"build\": \"vite build\" },\n"
         "  \"dependencies\": { \"react\": \"^18.2.0\", \"react-dom\": \"^18.2.0\" }\n}\n"},
        {"index.html",
         "<!doctype html>\n<html lang=\"en\">\n  <body>\n    <div id=\"root\"></div>\n"
         "    <script type=\"module\" src=\"/src/main.tsx\"></script>\n  </body>\n</html>\n"},
        {"src/main.tsx",
         "import React from 'react'\nimport ReactDOM from 'react-dom/client'\n"
         "import App from './App.tsx'\n\nReactDOM.createRoot(document.getElementById('root')!)"
         ".render(<App />)\n"},
        {"src/App.css", appCss()},
    };
    for (const auto& [path, bytes] : app) writeFile(t.mine() / path, bytes);
    gitCommitAll(t.mine(), "vite app");
    git(t.mine(), {"push", "-q", "origin", "main"});
    git(t.team(), {"pull", "-q", "--ff-only", "origin", "main"});
    writeFile(t.mine() / installedPackage, "module.exports = 'react';\n");
}

// Replaces text in a file of the clone, as an edit would.
inline void editIn(const fs::path& clone, const std::string& path, const std::string& from,
                   const std::string& to) {
    writeFile(clone / path, replaced(readFile(clone / path), from, to));
}

// The team replaces text in one file, commits and pushes it.
inline void teamEdits(GitTeamTest& t, const std::string& path, const std::string& from,
                      const std::string& to, const std::string& message) {
    t.teamPushes([&](const fs::path& team) { editIn(team, path, from, to); }, message);
}

// Commits the changes of the clone's tracked files, as the user would in a terminal.
inline void commitTracked(const fs::path& clone, const std::string& message) {
    git(clone, {"add", "-u"});
    git(clone, {"commit", "-q", "-m", message});
}

class ViteTeamTest : public GitTeamTest {
  public:
    static constexpr const char* installedPackage = vantry::test::installedPackage;

    // The manager knows the branch from its first refresh; a row that needs more of its
    // status refreshes it.
    void SetUp() override {
        GitTeamTest::SetUp();
        addViteApp(*this);
    }

    void edit(const std::string& path, const std::string& from, const std::string& to) {
        editIn(mine(), path, from, to);
    }
    void teamEdits(const std::string& path, const std::string& from, const std::string& to,
                   const std::string& message) {
        vantry::test::teamEdits(*this, path, from, to, message);
    }
    void commitTracked(const std::string& message) { vantry::test::commitTracked(mine(), message); }

    // What origin's main holds at the path.
    std::string originFile(const std::string& path) {
        return git(origin(), {"show", "main:" + path});
    }
};

}  // namespace vantry::test
