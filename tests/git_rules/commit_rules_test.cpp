/*
 * Checks the rules of a commit form as functions of their arguments: message suggestions from the
 * changed paths, the file count, whether a commit may start, the button's title and symbol, and
 * the alert for a result. An empty optional from failureMessage means there is nothing to alert.
 */
#include "git_rules/commit_rules.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::CommitRules;
using Strings = std::vector<std::string>;

namespace {

std::vector<ChangedFile> filesAt(const Strings& paths) {
    std::vector<ChangedFile> files;
    for (const auto& path : paths) files.push_back(ChangedFile{.path = path});
    return files;
}

}  // namespace

TEST(CommitRules, SuggestionsFromTheChangedFiles) {
    // The answer when no rule matches, as for an empty list or for two files that are neither
    // styles nor components.
    const Strings defaults = {"Update UI", "Fix bug", "Add feature"};
    struct Case {
        Strings paths;
        Strings suggestions;
    };
    // Endings decide, whatever their letter case: .css and .scss give the styles entry, .tsx and
    // .jsx the components entry, and a repeated kind gives its entry once. A lone file adds its
    // own name without folders, so src/App.tsx gives two entries and README.md one. Neither .sass
    // nor .ts matches, which leaves theme.sass with util.ts on the defaults.
    const Case cases[] = {
        {{"src/App.tsx"}, {"Update components", "Update App.tsx"}},
        {{"a.css", "b.tsx"}, {"Update styles", "Update components"}},
        {{"theme.scss"}, {"Update styles", "Update theme.scss"}},
        {{"theme.sass", "util.ts"}, defaults},
        {{}, defaults},
        {{"src/Button.TSX", "README.md"}, {"Update components"}},
        {{"a.css", "b.jsx", "c.scss"}, {"Update styles", "Update components"}},
        {{"README.md"}, {"Update README.md"}},
        {{"Makefile", "bin/run"}, defaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.paths));
        EXPECT_EQ(commitSuggestions(filesAt(c.paths)), c.suggestions);
    }
}

TEST(CommitRules, CountTextAndButton) {
    EXPECT_EQ(changedCountText(0), "0 files changed");
    EXPECT_EQ(changedCountText(1), "1 file changed");
    EXPECT_EQ(changedCountText(2), "2 files changed");

    EXPECT_FALSE(canCommit("", false));
    EXPECT_TRUE(canCommit("   ", false)) << "blanks go to git, which answers them";
    // A true second argument blocks the commit even when there is a message.
    EXPECT_FALSE(canCommit("Fix bug", true));
    EXPECT_TRUE(canCommit("Fix bug", false));

    EXPECT_EQ(commitButtonTitle(true), "Commit & Push");
    EXPECT_EQ(commitButtonSymbol(true), "arrow.up.circle");
    EXPECT_EQ(commitButtonTitle(false), "Commit");
    EXPECT_EQ(commitButtonSymbol(false), "checkmark.circle");
}

TEST(CommitRules, EveryFailureBecomesTheAlertAndOnlySuccessCloses) {
    struct Case {
        GitOperationResult result;
        std::optional<std::string> message;
    };
    // A conflict's text is built from its paths: two are listed one to a line, five become a
    // count.
    const Case cases[] = {
        {GitOperationResult::success("Changes committed successfully"), std::nullopt},
        {GitOperationResult::success("Nothing to commit"), std::nullopt},
        {GitOperationResult::error("Aborting commit due to empty commit message."),
         "Aborting commit due to empty commit message."},
        {GitOperationResult::conflict({"a.tsx", "src/b.css"}),
         "There are conflicts in:\na.tsx\nsrc/b.css"},
        // Many are counted; the alert lists them below the sentence.
        {GitOperationResult::conflict({"a", "b", "c", "d", "e"}),
         "There are conflicts in:\n5 files"},
        {GitOperationResult::authRequired(), "Please connect to GitHub first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.value_or("success"));
        EXPECT_EQ(failureMessage(c.result), c.message);
    }
}
