#include "platform/git_runner.h"

#include <gtest/gtest.h>

#include "test_support.h"

using namespace vantry;

TEST(GitRunner, EveryChildGetsEnglishNoPromptsAndLiteralPaths) {
    test::TempDir folder;
    // An alias that prints git's own environment shows what every git child receives.
    const auto result =
        GitRunner::run({"-c", "alias.environment=!env", "environment"}, folder.path().string());
    ASSERT_TRUE(result.started) << result.launchError;
    for (const char* expected :
         {"LC_ALL=C\n", "GIT_TERMINAL_PROMPT=0\n", "GIT_LITERAL_PATHSPECS=1\n"}) {
        EXPECT_NE(result.output.find(expected), std::string::npos) << expected;
    }
}

TEST(GitRunner, OutputLosesOnlyItsInvalidBytes) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"plain\n", "plain\n"},
        {"caf\xe9 latin-1\n", "caf\xef\xbf\xbd latin-1\n"},
        {"ok \xe2\x9e\x9c arrow\n", "ok \xe2\x9e\x9c arrow\n"},
        {"cut \xe2\x9e", "cut \xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(GitRunner::lossyUtf8(bytes), text);
}

TEST(GitRunner, AMissingFolderIsReportedNotRun) {
    const auto result = GitRunner::run({"status"}, "/nonexistent/vantry-folder");
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.launchError.empty());
    EXPECT_TRUE(result.output.empty());
}
