#include "platform/defaults_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_log.h"
#include "test_support.h"

using namespace vantry;
using nlohmann::json;

namespace {

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

size_t countOccurrences(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

TEST(DefaultsStore, ValuesSurviveIntoANewInstanceInAPrivateFile) {
    test::TempDir dir;
    const auto file = dir / "config" / "Vantry" / "defaults.json";  // folders made on demand
    const json list = json::array({{{"path", "/home/ann/Prøject \"x\""}, {"n", 1.5}}});
    {
        DefaultsStore store(file);
        EXPECT_EQ(store.value("recentProjects"), std::nullopt);
        ASSERT_TRUE(store.setValue("recentProjects", list));
        ASSERT_TRUE(store.setValue("Vantry.selectedApps", json::object({{"a", true}})));
        ASSERT_TRUE(store.setValue("gone", 1));
        ASSERT_TRUE(store.removeValue("gone"));
    }
    DefaultsStore reopened(file);
    EXPECT_EQ(reopened.value("recentProjects"), list);
    EXPECT_EQ(reopened.value("Vantry.selectedApps"), json::object({{"a", true}}));
    EXPECT_EQ(reopened.value("gone"), std::nullopt);

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"defaults.json"});
}

TEST(DefaultsStore, ConcurrentWritesAlwaysLeaveAWholeFile) {
    test::TempDir dir;
    const auto file = dir / "defaults.json";
    DefaultsStore store(file);
    ASSERT_TRUE(store.setValue("seed", 0));

    // A reader that parses the file from disk the whole time: a write that truncates and
    // refills the file in place would show it a partial document sooner or later.
    std::atomic<bool> writing{true};
    std::atomic<int> partialReads{0};
    std::thread reader([&] {
        while (writing) {
            if (!json::accept(test::readFile(file))) ++partialReads;
        }
    });
    std::vector<std::thread> writers;
    constexpr int perThread = 100;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            const std::string padding(2000, 'x');  // large enough to need several writes
            for (int i = 0; i < perThread; ++i) {
                store.setValue("writer" + std::to_string(t), json{{"i", i}, {"pad", padding}});
            }
        });
    }
    for (auto& writer : writers) writer.join();
    writing = false;
    reader.join();

    EXPECT_EQ(partialReads, 0);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"defaults.json"});
    const json stored = json::parse(test::readFile(file));
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(stored["writer" + std::to_string(t)]["i"], perThread - 1);
    }
}

struct CorruptCase {
    const char* name;
    std::string contents;
};

TEST(DefaultsStore, AnUnreadableFileIsReportedOnceAndKeptAsideBeforeTheFirstWrite) {
    const std::vector<CorruptCase> cases{
        {"truncated JSON", "{\"recentProjects\": [{\"path\": \"/a\""},
        {"not an object", "[1, 2, 3]"},
        {"empty file", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test::TempDir dir;
        const auto file = dir / "defaults.json";
        test::writeFile(file, test.contents);
        // An earlier copy kept aside must not be overwritten either.
        test::writeFile(dir / "defaults.json.corrupt", "earlier");
        const std::string logBefore = test::readFile(DebugLogSink::shared().path());

        DefaultsStore store(file);
        EXPECT_EQ(store.value("recentProjects"), std::nullopt);
        EXPECT_EQ(store.value("other"), std::nullopt);
        EXPECT_EQ(test::readFile(file), test.contents) << "reading alone changed the file";

        ASSERT_TRUE(store.setValue("key", "new"));
        ASSERT_TRUE(store.setValue("key2", "newer"));
        EXPECT_EQ(test::readFile(dir / "defaults.json.corrupt"), "earlier");
        EXPECT_EQ(test::readFile(dir / "defaults.json.corrupt-2"), test.contents);
        EXPECT_EQ(json::parse(test::readFile(file)), (json{{"key", "new"}, {"key2", "newer"}}));

        const std::string log =
            test::readFile(DebugLogSink::shared().path()).substr(logBefore.size());
        EXPECT_EQ(countOccurrences(log, "] [Vantry] The defaults file " + file.string()), 1u)
            << log;
    }
}

TEST(DefaultsStore, AFailedWriteIsReportedAndKeepsTheChangeInMemory) {
    test::TempDir dir;
    test::writeFile(dir / "blocker", "a file where a folder should be");
    DefaultsStore store(dir / "blocker" / "defaults.json");
    std::string error;
    EXPECT_FALSE(store.setValue("key", 1, &error));
    EXPECT_NE(error.find("blocker"), std::string::npos) << error;
    EXPECT_EQ(store.value("key"), 1);
}

TEST(DefaultsStore, TextThatIsNotUtf8IsRefusedWithoutTouchingTheFile) {
    test::TempDir dir;
    const auto file = dir / "defaults.json";
    DefaultsStore store(file);
    ASSERT_TRUE(store.setValue("name", "good"));
    const std::string before = test::readFile(file);

    std::string error;
    EXPECT_FALSE(store.setValue("name", std::string("bad\xff"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(store.value("name"), "good");
    ASSERT_TRUE(store.setValue("other", 2));  // later writes still work
    EXPECT_EQ(json::parse(test::readFile(file)), (json{{"name", "good"}, {"other", 2}}));
    EXPECT_NE(before, test::readFile(file));
}

}  // namespace
