#include "project/project_file_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "test_support.h"

using namespace vantry;
using vantry::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A decomposed "é" (e + combining acute), as some file systems and tools store names, and
// a family emoji joined from five code points: each reads as one character.
const std::string decomposedE = "e\xCC\x81";
const std::string composedUpperE = "\xC3\x89";
const std::string family =
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
const std::string man = "\xF0\x9F\x91\xA8";

void touch(const TempDir& dir, const std::string& relativePath) {
    test::writeFile(dir / relativePath, "x");
}

// Makes the index and runs the main loop until its scan has been published.
std::shared_ptr<ProjectFileIndex> scannedIndex(const TempDir& dir) {
    auto index = ProjectFileIndex::create(dir.path().string());
    bool published = false;
    index->signalChanged().connect([&] { published = true; });
    EXPECT_TRUE(test::runMainLoopUntil([&] { return published; }));
    index->signalChanged().clear();
    return index;
}

std::vector<std::string> pathsOf(const std::vector<ProjectFile>& files) {
    std::vector<std::string> paths;
    for (const auto& file : files) paths.push_back(file.relativePath);
    return paths;
}

TEST(ProjectFileTest, IsIdentifiedByItsRelativePathAlone) {
    const auto file = ProjectFile::fromRelativePath("src/components/App.Test.TSX");
    EXPECT_EQ(file.fileName, "App.Test.TSX");
    EXPECT_EQ(file.fileExtension, "tsx");
    EXPECT_EQ(ProjectFile::fromRelativePath("Makefile").fileExtension, "");
    EXPECT_EQ(ProjectFile::fromRelativePath("src/file.").fileExtension, "");

    const ProjectFile other{"src/components/App.Test.TSX", "different", "other"};
    EXPECT_EQ(file, other);
    EXPECT_EQ(std::hash<ProjectFile>{}(file), std::hash<ProjectFile>{}(other));
    std::unordered_set<ProjectFile> set{file, other, ProjectFile::fromRelativePath("b.ts")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ProjectFileIndexScanTest, ListsSourceFilesInCodePointOrderAndSkipsTheRest) {
    TempDir dir;
    for (const char* path :
         {"src/components/Button.tsx", "src/App.TSX", "src/styles/site.SCSS", "README.md", "a.ts",
          "a/b.ts", "a-b.ts", "B.ts", "z.py",
          "Build/keep.js",    // only the lower-case name is excluded
          "pods/keep.swift",  // likewise "Pods"
          "src/build.ts",     // excluded names are entry names, not extensions
          // Not indexed: unlisted extensions, excluded folders at any depth, hidden entries.
          "notes.txt", "Makefile", "src/file.", "node_modules/react/index.js",
          "packages/web/node_modules/lib/index.js", "build/out.js", "dist/bundle.js",
          "Pods/Lib/x.swift", "src/__pycache__/m.py", "venv/lib/site.py", "coverage/lcov.json",
          ".github/workflows/ci.yml", "src/.hidden/secret.ts", ".env.ts", "src/.eslintrc.json"}) {
        touch(dir, path);
    }
    touch(dir, "\xC3\xA9t\xC3\xA9.ts");  // "été.ts" sorts after every ASCII path
    touch(dir, "bad\xFF.ts");            // not UTF-8
    fs::create_symlink(dir / "src/App.TSX", dir / "linked.ts");
    fs::create_directory_symlink(dir / "src", dir / "linkdir");
    fs::create_directories(dir / "empty/deeper");
    ::mkfifo((dir / "pipe.ts").c_str(), 0600);

    const auto files = ProjectFileIndex::scanFiles(dir.path().string());
    const std::vector<std::string> expected = {
        "B.ts",
        "Build/keep.js",
        "README.md",
        "a-b.ts",
        "a.ts",
        "a/b.ts",
        "pods/keep.swift",
        "src/App.TSX",
        "src/build.ts",
        "src/components/Button.tsx",
        "src/styles/site.SCSS",
        "z.py",
        "\xC3\xA9t\xC3\xA9.ts",
    };
    EXPECT_EQ(pathsOf(files), expected);
    const auto app = std::find_if(files.begin(), files.end(),
                                  [](const auto& f) { return f.relativePath == "src/App.TSX"; });
    ASSERT_NE(app, files.end());
    EXPECT_EQ(app->fileName, "App.TSX");
    EXPECT_EQ(app->fileExtension, "tsx");
}

TEST(ProjectFileIndexScanTest, MissingProjectFolderGivesNothing) {
    TempDir dir;
    EXPECT_TRUE(ProjectFileIndex::scanFiles((dir / "missing").string()).empty());
    touch(dir, "file.ts");
    EXPECT_TRUE(ProjectFileIndex::scanFiles((dir / "file.ts").string()).empty());
}

TEST(ProjectFileIndexTest, ScansInTheBackgroundAndPublishesOnce) {
    TempDir dir;
    for (int i = 0; i < 30; ++i) touch(dir, "src/file" + std::to_string(100 + i) + ".ts");

    auto index = ProjectFileIndex::create(dir.path().string());
    int changes = 0;
    index->signalChanged().connect([&] { ++changes; });
    // Nothing is published before the main loop runs the hand-over.
    EXPECT_TRUE(index->files().empty());
    EXPECT_TRUE(index->search("file").empty());
    EXPECT_TRUE(index->search("").empty());

    ASSERT_TRUE(test::runMainLoopUntil([&] { return changes > 0; }));
    EXPECT_EQ(index->files().size(), 30u);
    test::runMainLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(changes, 1);

    // An empty query lists the first files in path order; files added later do not appear.
    touch(dir, "src/aaa.ts");
    const auto first = index->search("");
    ASSERT_EQ(first.size(), ProjectFileIndex::maxResults);
    EXPECT_EQ(first.front().relativePath, "src/file100.ts");
    EXPECT_EQ(first.back().relativePath, "src/file119.ts");
    EXPECT_EQ(pathsOf(index->search("file129")), std::vector<std::string>{"src/file129.ts"});
}

TEST(ProjectFileIndexTest, IndexReleasedBeforeItsScanEndsIsLeftAlone) {
    TempDir dir;
    for (int i = 0; i < 200; ++i)
        touch(dir, "d" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".ts");
    std::weak_ptr<ProjectFileIndex> weak;
    {
        auto index = ProjectFileIndex::create(dir.path().string());
        weak = index;
    }
    EXPECT_TRUE(weak.expired());
    // The scan and its hand-over find the index gone and do nothing.
    test::runMainLoopFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(weak.expired());
}

TEST(ProjectFileIndexTest, EmptyProjectPublishesAnEmptyList) {
    TempDir dir;
    auto index = scannedIndex(dir);
    EXPECT_TRUE(index->files().empty());
    EXPECT_TRUE(index->search("").empty());
    EXPECT_TRUE(index->search("a").empty());
}

struct SearchCase {
    const char* name;
    std::string query;
    std::vector<std::string> expected;
};

TEST(ProjectFileIndexSearchTest, RanksByTheScoreTable) {
    TempDir dir;
    for (const std::string& path : std::vector<std::string>{
             "src/components/Button.tsx", "src/components/ButtonGroup.tsx", "src/utils/debounce.ts",
             "readme.md", "src/index.ts", "lib/index.ts", "docs/guide.md",
             "src/Caf" + decomposedE + ".tsx", "emoji/" + family + ".md"}) {
        touch(dir, path);
    }
    auto index = scannedIndex(dir);
    const std::vector<SearchCase> cases = {
        // Name begins with the query (shorter names first), then a subsequence of a name.
        {"prefix",
         "but",
         {"src/components/Button.tsx", "src/components/ButtonGroup.tsx", "src/utils/debounce.ts"}},
        {"subsequence ties in path order",
         "btn",
         {"src/components/Button.tsx", "src/components/ButtonGroup.tsx"}},
        {"upper-case query", "README", {"readme.md"}},
        {"exact name in other case", "Readme.MD", {"readme.md"}},
        {"same name twice", "index.ts", {"lib/index.ts", "src/index.ts"}},
        // Name contains (400 - n) beats path contains (100).
        {"contains", "group", {"src/components/ButtonGroup.tsx"}},
        {"path contains", "utils", {"src/utils/debounce.ts"}},
        {"slash only through the path",
         "src/comp",
         {"src/components/Button.tsx", "src/components/ButtonGroup.tsx"}},
        {"slash through the path subsequence",
         "comp/but",
         {"src/components/Button.tsx", "src/components/ButtonGroup.tsx"}},
        {"query is not trimmed", "but ", {}},
        {"no match", "zzz", {}},
        // A decomposed name on disk is found by a composed, upper-case query, but a plain
        // "e" is not half of an "é".
        {"accented", "CAF" + composedUpperE, {"src/Caf" + decomposedE + ".tsx"}},
        {"accent is a character of its own", "cafe", {}},
        {"joined emoji", family, {"emoji/" + family + ".md"}},
        {"part of a joined emoji", man, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(pathsOf(index->search(c.query)), c.expected) << c.name;
}

TEST(ProjectFileIndexSearchTest, ScoresCountCharactersNotBytes) {
    const std::vector<ProjectFile> files = {
        ProjectFile::fromRelativePath("src/components/Button.tsx"),
        ProjectFile::fromRelativePath("readme.md"),
        ProjectFile::fromRelativePath("src/Caf" + decomposedE + ".tsx"),
        ProjectFile::fromRelativePath("emoji/" + family + ".md"),
    };
    struct Case {
        std::string query;
        std::vector<int> scores;  // in file order, files scoring 0 left out
    };
    const std::vector<Case> cases = {
        {"but", {590}},
        {"btn", {50}},
        {"readme", {591}},
        {"readme.md", {1000}},
        {"md", {391, 396}},  // both names contain it; the emoji name is four characters
        {"caf" + std::string("\xC3\xA9"), {592}},  // "café.tsx" is eight characters
        {family, {596}},                           // the emoji file's name is four characters
        {"src/", {100, 100}},
    };
    for (const auto& c : cases) {
        std::vector<int> scores;
        for (const auto& scored : ProjectFileIndex::scoreFiles(files, c.query))
            scores.push_back(scored.score);
        EXPECT_EQ(scores, c.scores) << c.query;
    }
}

TEST(ProjectFileIndexSearchTest, LongNamesDropOutOfTheNameRules) {
    // Names this long cannot exist on disk, but the table's arithmetic must hold: a score
    // of 0 or less by a name rule drops the file without trying the later rules.
    const auto prefixed = ProjectFile::fromRelativePath("x/" + std::string(597, 'a') + ".ts");
    const auto contained = ProjectFile::fromRelativePath("x/b" + std::string(396, 'a') + ".ts");
    const auto shorter = ProjectFile::fromRelativePath("x/b" + std::string(395, 'a') + ".ts");
    EXPECT_TRUE(ProjectFileIndex::scoreFiles({prefixed, contained}, "a").empty());
    const auto scored = ProjectFileIndex::scoreFiles({prefixed, contained, shorter}, "a");
    ASSERT_EQ(scored.size(), 1u);
    EXPECT_EQ(scored[0].file, shorter);
    EXPECT_EQ(scored[0].score, 1);
    const auto justPrefix = ProjectFile::fromRelativePath(std::string(596, 'a') + ".ts");
    EXPECT_EQ(ProjectFileIndex::scoreFiles({justPrefix}, "a").at(0).score, 1);
}

TEST(ProjectFileIndexSearchTest, KeepsTheTwentyBestWithTiesInPathOrder) {
    TempDir dir;
    for (int i = 24; i >= 0; --i)
        touch(dir, "src/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ts");
    touch(dir, "z/f.ts");  // exact-ish: a shorter name ranks first
    touch(dir, "f/g.md");  // only the path contains "f"
    auto index = scannedIndex(dir);

    const auto result = pathsOf(index->search("f"));
    ASSERT_EQ(result.size(), ProjectFileIndex::maxResults);
    EXPECT_EQ(result[0], "z/f.ts");
    for (std::size_t i = 1; i < result.size(); ++i) {
        const std::string number = (i - 1 < 10 ? "0" : "") + std::to_string(i - 1);
        EXPECT_EQ(result[i], "src/f" + number + ".ts");
    }
}

// A list long enough to be searched in parts gives the best files of the whole list, in
// the order of the score table, whatever part they were found in.
TEST(ProjectFileIndexSearchTest, ALongListGivesTheBestOfEveryFile) {
    TempDir dir;
    constexpr int fileCount = 20000;
    const std::vector<std::string> stems = {"Button", "Card", "useFetch", "Caf\xC3\xA9", "index"};
    for (int i = 0; i < fileCount; ++i) {
        touch(dir, "src/m" + std::to_string(i % 97) + "/" + stems[i % stems.size()] +
                       std::to_string(i % 1000) + (i % 3 ? ".tsx" : ".ts"));
    }
    auto index = scannedIndex(dir);
    ASSERT_EQ(index->files().size(), static_cast<std::size_t>(fileCount));
    for (const std::string query : {"b", "card1", "fetch9", "caf\xC3\xA9", "m5/in", "zz"}) {
        auto scored = ProjectFileIndex::scoreFiles(index->files(), query);
        std::stable_sort(scored.begin(), scored.end(),
                         [](const auto& a, const auto& b) { return a.score > b.score; });
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < scored.size() && i < ProjectFileIndex::maxResults; ++i)
            expected.push_back(scored[i].file.relativePath);
        EXPECT_EQ(pathsOf(index->search(query)), expected) << query;
    }
}

TEST(ProjectFileIndexSearchTest, FuzzyMatchWalksCharactersInOrder) {
    struct Case {
        std::string text;
        std::string pattern;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"button.tsx", "btn", true},
        {"button.tsx", "nb", false},
        {"aab", "ab", true},
        {"abc", "", true},
        {"", "", true},
        {"", "a", false},
        {"Button", "b", false},  // exact: the caller lower-cases
        {"caf" + decomposedE, "caf\xC3\xA9", true},
        {"x" + family + "y", "xy", true},
        {"x" + family + "y", man + "y", false},
        // A letter with a combining mark that has no composed form is one character.
        {"q\xCC\x81"
         "b",
         "qb", false},
        {"q\xCC\x81"
         "bq",
         "bq", true},
        {"a\r\nb", "\nb", false},  // CR LF reads as one character
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectFileIndex::fuzzyMatch(c.text, c.pattern), c.matches)
            << c.text << " / " << c.pattern;
}

}  // namespace
