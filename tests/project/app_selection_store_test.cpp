#include "project/app_selection_store.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/defaults_store.h"
#include "test_support.h"

using namespace vantry;

TEST(AppSelectionStore, LaterChoiceReplacesEarlierOneForTheSameRootAndPersists) {
    test::TempDir dir;
    const auto file = dir / "defaults.json";
    {
        DefaultsStore store(file);
        store.setValue("recentProjects", nlohmann::json::array());
        AppSelectionStore::saveSelectedApp(store, "/repo/apps/web", "/repo");
        AppSelectionStore::saveSelectedApp(store, "/other/apps/admin", "/other");
        AppSelectionStore::saveSelectedApp(store, "/repo/apps/docs", "/repo");
    }
    DefaultsStore reopened(file);
    const std::map<std::string, std::string> expected{{"/repo", "/repo/apps/docs"},
                                                      {"/other", "/other/apps/admin"}};
    EXPECT_EQ(AppSelectionStore::selectedApps(reopened), expected);
    EXPECT_EQ(reopened.value(AppSelectionStore::defaultsKey), nlohmann::json(expected));
    EXPECT_TRUE(reopened.value("recentProjects"));  // other keys untouched
}

TEST(AppSelectionStore, MalformedStoredValueStartsFromEmpty) {
    test::TempDir dir;
    for (const auto& stored : {nlohmann::json("text"), nlohmann::json{{"/a", "/a/x"}, {"/b", 1}},
                               nlohmann::json::array({"/a"})}) {
        DefaultsStore store(dir / "defaults.json");
        store.setValue(AppSelectionStore::defaultsKey, stored);
        EXPECT_TRUE(AppSelectionStore::selectedApps(store).empty()) << stored;
        AppSelectionStore::saveSelectedApp(store, "/c/web", "/c");
        EXPECT_EQ(store.value(AppSelectionStore::defaultsKey), (nlohmann::json{{"/c", "/c/web"}}))
            << stored;
    }
}

TEST(AppSelectionStore, StandardStoreIsUsedWithoutAnExplicitOne) {
    AppSelectionStore::saveSelectedApp("/mono/apps/site", "/mono");
    EXPECT_EQ(AppSelectionStore::selectedApps(DefaultsStore::standard()).at("/mono"),
              "/mono/apps/site");
}

TEST(AppSelectionStore, PathThatIsNotUtf8LeavesEarlierChoicesIntact) {
    test::TempDir dir;
    DefaultsStore store(dir / "defaults.json");
    AppSelectionStore::saveSelectedApp(store, "/repo/apps/web", "/repo");
    AppSelectionStore::saveSelectedApp(store, "/odd/\xff/apps/web", "/odd/\xff");
    DefaultsStore reopened(dir / "defaults.json");
    EXPECT_EQ(AppSelectionStore::selectedApps(reopened),
              (std::map<std::string, std::string>{{"/repo", "/repo/apps/web"}}));
}
