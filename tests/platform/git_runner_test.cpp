/*
 * Checks how git is launched and how its output becomes text: the environment a child sees, the
 * order of the built command line, the decoding of bytes and the result for a folder that does not
 * exist. The command line and decoding tests are tables of input and expected output.
 */
#include "platform/git_runner.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"

using namespace vantry;

TEST(GitRunner, EveryChildGetsEnglishNoPromptsLiteralPathsAndNoOptionalLocks) {
    test::TempDir folder;
    // An alias that prints git's own environment shows what every git child receives.
    const auto result =
        GitRunner::run({"-c", "alias.environment=!env", "environment"}, folder.path().string());
    ASSERT_TRUE(result.succeeded()) << result.launchError << result.standardError;
    // Each entry ends in a newline so that the whole value must match: LC_ALL=C.UTF-8 would not
    // pass for LC_ALL=C.
    for (const char* expected : {"LC_ALL=C\n", "GIT_TERMINAL_PROMPT=0\n",
                                 "GIT_LITERAL_PATHSPECS=1\n", "GIT_OPTIONAL_LOCKS=0\n"}) {
        EXPECT_NE(result.standardOutput.find(expected), std::string::npos) << expected;
    }
}

TEST(GitRunner, FormatOptionsFollowTheSubcommandAndTheCallersOwnOptionsPrecedeIt) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> tail;  // what follows the fixed settings
    };
    // The value after -c is not the subcommand: in -c x.y=z log -1 the format options go in after
    // log, the third word. status and --version get none.
    const Case cases[] = {
        {{"diff", "HEAD", "--", "a"}, {"diff", "--no-ext-diff", "--no-color", "HEAD", "--", "a"}},
        {{"-c", "x.y=z", "log", "-1"}, {"-c", "x.y=z", "log", "--no-ext-diff", "--no-color", "-1"}},
        {{"status", "--porcelain"}, {"status", "--porcelain"}},
        {{"--version"}, {"--version"}},
    };
    for (const auto& c : cases) {
        const auto line = GitRunner::commandLine(c.arguments);
        // Without this check, a line shorter than the tail would put the start iterator before the
        // beginning.
        ASSERT_GE(line.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(line.end() - c.tail.size(), line.end()), c.tail);
        EXPECT_EQ(line.front(), "--no-pager");
        EXPECT_NE(std::find(line.begin(), line.end(), "color.ui=never"), line.end());
    }
}

TEST(GitRunner, TextLosesOnlyItsInvalidBytesWhileTheBytesAreKept) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // Each invalid byte becomes one U+FFFD (ef bf bd): the lone e9 gives one, and the cut-off pair
    // e2 9e gives two.
    const Case cases[] = {
        {"plain\n", "plain\n"},
        {"caf\xe9 latin-1\n", "caf\xef\xbf\xbd latin-1\n"},
        {"ok \xe2\x9e\x9c arrow\n", "ok \xe2\x9e\x9c arrow\n"},
        {"cut \xe2\x9e", "cut \xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(GitRunner::lossyUtf8(bytes), text);
        GitRunner::Result result;
        result.standardOutput = bytes;
        result.standardError = bytes;
        EXPECT_EQ(result.outputText(), text);
        EXPECT_EQ(result.combinedText(), text + text);
    }
}

TEST(GitRunner, AMissingFolderIsReportedNotRun) {
    const auto result = GitRunner::run({"status"}, "/nonexistent/vantry-folder");
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.succeeded());
    EXPECT_FALSE(result.launchError.empty());
    EXPECT_TRUE(result.standardOutput.empty());
}
