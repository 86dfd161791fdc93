#include "storage/recent_projects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/defaults_store.h"
#include "test_support.h"

using namespace vantry;
using nlohmann::json;

namespace {

// Seconds from the Unix epoch to 2001-01-01T00:00:00Z.
constexpr double referenceDate = 978307200.0;

std::chrono::system_clock::time_point unixSeconds(double seconds) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(seconds)));
}

class RecentProjectsTest : public testing::Test {
  protected:
    // A project folder under the temporary root; the text is kept exactly (trailing slash).
    std::string folder(const std::string& relative) {
        std::filesystem::create_directories(root.path() / relative);
        return root.path().string() + "/" + relative;
    }

    json stored() { return store->value(RecentProjects::defaultsKey).value_or(json()); }

    std::vector<std::string> storedPaths() {
        std::vector<std::string> paths;
        for (const auto& entry : stored()) paths.push_back(entry.at("path"));
        return paths;
    }

    static std::vector<std::string> pathsOf(const std::vector<RecentProject>& projects) {
        std::vector<std::string> paths;
        for (const auto& project : projects) paths.push_back(project.path);
        return paths;
    }

    void storeRaw(json list) { ASSERT_TRUE(store->setValue(RecentProjects::defaultsKey, list)); }

    json entry(const std::string& path, double lastOpened = 700000000.0) {
        return {{"id", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                {"path", path},
                {"name", "Shop"},
                {"lastOpened", lastOpened}};
    }

    test::TempDir root;
    test::TempDir config;
    std::filesystem::path file = config / "defaults.json";
    std::unique_ptr<DefaultsStore> store = std::make_unique<DefaultsStore>(file);
};

struct AddCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> additions;  // folder, name; in order
    std::vector<std::pair<std::string, std::string>> expected;   // newest first
};

TEST_F(RecentProjectsTest, AdditionsKeepTheNewestFirstWithoutDuplicatesAndAtMostTen) {
    std::vector<std::pair<std::string, std::string>> eleven;
    std::vector<std::pair<std::string, std::string>> lastTen;
    for (int i = 0; i <= 10; ++i) eleven.emplace_back("p" + std::to_string(i), "P");
    for (int i = 10; i >= 1; --i) lastTen.emplace_back("p" + std::to_string(i), "P");

    const std::vector<AddCase> cases{
        {"one addition into nothing", {{"a", "A"}}, {{"a", "A"}}},
        {"newest first",
         {{"a", "A"}, {"b", "B"}, {"c", "C"}},
         {{"c", "C"}, {"b", "B"}, {"a", "A"}}},
        {"the eleventh drops the oldest", eleven, lastTen},
        {"re-opening the second moves it first",
         {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"b", "B2"}},
         {{"b", "B2"}, {"c", "C"}, {"a", "A"}}},
        {"a trailing slash is another path", {{"a", "A"}, {"a/", "A"}}, {{"a/", "A"}, {"a", "A"}}},
        {"same name, different paths",
         {{"a", "Shop"}, {"b", "Shop"}},
         {{"b", "Shop"}, {"a", "Shop"}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::filesystem::remove(file);
        store = std::make_unique<DefaultsStore>(file);
        EXPECT_TRUE(RecentProjects::loadRecentProjects(*store).empty());

        for (const auto& [relative, name] : test.additions) {
            RecentProjects::addRecentProject(*store, folder(relative), name);
        }

        // What the next run reads from disk.
        DefaultsStore nextRun(file);
        const json list = nextRun.value(RecentProjects::defaultsKey).value_or(json());
        ASSERT_TRUE(list.is_array());
        ASSERT_EQ(list.size(), test.expected.size());
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].at("path"), root.path().string() + "/" + test.expected[i].first);
            EXPECT_EQ(list[i].at("name"), test.expected[i].second);
            EXPECT_EQ(list[i].size(), 4u) << list[i];
        }
        EXPECT_EQ(RecentProjects::loadRecentProjects(nextRun).size(), test.expected.size());
    }
}

TEST_F(RecentProjectsTest, EveryAdditionGetsANewUpperCaseIdentifier) {
    const std::string a = folder("a");
    const std::string b = folder("b");
    RecentProjects::addRecentProject(*store, a, "A");
    RecentProjects::addRecentProject(*store, b, "B");
    const std::string firstId = stored()[1].at("id");

    RecentProjects::addRecentProject(*store, a, "A");
    const json list = stored();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].at("path"), a);
    EXPECT_NE(list[0].at("id"), firstId);
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    for (const auto& entry : list) {
        EXPECT_TRUE(std::regex_match(entry.at("id").get<std::string>(), uuid)) << entry;
    }
}

TEST_F(RecentProjectsTest, AMissingFolderIsHiddenOnReadButStoredUntilTheNextAddition) {
    const std::string kept = folder("kept");
    const std::string gone = folder("gone");
    RecentProjects::addRecentProject(*store, kept, "Kept");
    RecentProjects::addRecentProject(*store, gone, "Gone");
    std::filesystem::remove_all(gone);

    EXPECT_EQ(pathsOf(RecentProjects::loadRecentProjects(*store)), std::vector{kept});
    EXPECT_EQ(storedPaths(), (std::vector{gone, kept}));

    const std::string next = folder("next");
    RecentProjects::addRecentProject(*store, next, "Next");
    EXPECT_EQ(storedPaths(), (std::vector{next, kept}));
}

TEST_F(RecentProjectsTest, AnEntryThatDoesNotDecodeIsSkippedAndTheOthersLoad) {
    const std::string a = folder("a");
    const std::string b = folder("b");
    const std::vector<std::pair<const char*, json>> damaged{
        {"no lastOpened",
         [&] {
             json bad = entry(a);
             bad.erase("lastOpened");
             return bad;
         }()},
        {"lastOpened as text",
         [&] {
             json bad = entry(a);
             bad["lastOpened"] = "yesterday";
             return bad;
         }()},
        {"id as a number",
         [&] {
             json bad = entry(a);
             bad["id"] = 7;
             return bad;
         }()},
        {"not an object", json("just text")},
    };
    for (const auto& [name, bad] : damaged) {
        SCOPED_TRACE(name);
        storeRaw(json::array({entry(a), bad, entry(b)}));
        EXPECT_EQ(pathsOf(RecentProjects::loadRecentProjects(*store)), (std::vector{a, b}));
    }

    storeRaw(json{{"not", "a list"}});
    EXPECT_TRUE(RecentProjects::loadRecentProjects(*store).empty());
}

TEST_F(RecentProjectsTest, LastOpenedIsSecondsSinceTheStartOf2001) {
    const std::string a = folder("a");
    // 2023-03-08T20:26:40.5Z is 1678307200.5 Unix seconds.
    storeRaw(json::array({entry(a, 700000000.5)}));
    const auto loaded = RecentProjects::loadRecentProjects(*store);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].lastOpened, unixSeconds(1678307200.5));
    EXPECT_EQ(loaded[0].id, "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(loaded[0].name, "Shop");

    RecentProjects::saveRecentProjects(*store,
                                       {RecentProject{"ID", a, "A", unixSeconds(referenceDate)},
                                        RecentProject{"ID2", a, "A", unixSeconds(1700000000.25)}});
    EXPECT_NEAR(stored()[0].at("lastOpened").get<double>(), 0.0, 1e-6);
    EXPECT_NEAR(stored()[1].at("lastOpened").get<double>(), 721692800.25, 1e-6);

    const auto before = std::chrono::system_clock::now();
    RecentProjects::addRecentProject(*store, a, "A");
    const auto after = std::chrono::system_clock::now();
    const auto added = RecentProjects::loadRecentProjects(*store).front().lastOpened;
    EXPECT_GE(added, before - std::chrono::milliseconds(1));
    EXPECT_LE(added, after + std::chrono::milliseconds(1));
}

TEST_F(RecentProjectsTest, AFailedSaveIsPrintedAndLeavesTheStoredListAlone) {
    const std::string a = folder("a");
    RecentProjects::addRecentProject(*store, a, "A");
    const json before = stored();

    // A name that is not UTF-8 cannot be written as JSON.
    testing::internal::CaptureStdout();
    RecentProjects::addRecentProject(*store, folder("b"), std::string("Caf\xe9"));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Failed to save recent projects: ", 0), 0u) << printed;
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(DefaultsStore(file).value(RecentProjects::defaultsKey), before);

    // A defaults file that cannot be written.
    test::writeFile(config / "blocker", "");
    DefaultsStore unwritable(config / "blocker" / "defaults.json");
    testing::internal::CaptureStdout();
    RecentProjects::addRecentProject(unwritable, a, "A");
    printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Failed to save recent projects: ", 0), 0u) << printed;
    EXPECT_NE(printed.find("blocker"), std::string::npos) << printed;
}

}  // namespace
