#include "git/git_error_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantry;

TEST(FriendlyGitError, TheFirstKeywordFoundChoosesTheSentence) {
    struct Case {
        std::string output;
        std::string sentence;
    };
    const std::string authentication = "GitHub authentication failed. Please reconnect to GitHub.";
    const std::string rejected = "Someone else has pushed changes. Pull first, then try again.";
    const std::string offline = "Can't connect to GitHub. Check your internet connection.";
    const Case cases[] = {
        {"remote: Authentication failed", authentication},
        {"The requested URL returned error: 403", authentication},
        {"The requested URL returned error: 401", authentication},
        {"! [rejected] main -> main (non-fast-forward)", rejected},
        {"! [remote rejected] main -> main (pre-receive hook declined)", rejected},
        {"fatal: unable to access 'https://x/': Could not resolve host: x", offline},
        {"fatal: unable to access 'https://github.com/a/b.git/'", offline},
        {"git@github.com: Permission denied (publickey).",
         "You don't have permission to push to "
         "this repository."},
        {"fatal: not a git repository (or any of the parent directories): .git",
         "This folder is not a git repository."},
        {"Your branch and 'origin/main' have diverged",
         "Your local and remote branches have diverged. Pull first."},
        // Earlier rows win over later ones.
        {"rejected: Authentication required", authentication},
        {"unable to access: Permission denied", offline},
        // No keyword: git's own words, without its prefixes.
        {"fatal: repository 'x' not found\n", "repository 'x' not found"},
        {"error: src refspec main does not match any\nerror: failed to push some refs",
         "src refspec main does not match any\nfailed to push some refs"},
        {"  \n", ""},
        {std::string(300, 'x'), std::string(100, 'x')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GitErrorText::friendlyGitError(c.output), c.sentence) << c.output;
}

TEST(FriendlyGitError, CutsAtCharactersNotBytes) {
    std::string accented;
    for (int i = 0; i < 120; ++i) accented += "\xc3\xa9";  // é
    std::string expected;
    for (int i = 0; i < 100; ++i) expected += "\xc3\xa9";
    EXPECT_EQ(GitErrorText::friendlyGitError(accented), expected);
}

TEST(ParseConflictFiles, TakesThePathsOfTheConflictLinesInOrder) {
    struct Case {
        const char* name;
        std::string output;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"two content conflicts",
         "Auto-merging src/App.tsx\nCONFLICT (content): Merge conflict in src/App.tsx\n"
         "CONFLICT (content): Merge conflict in README.md\nerror: could not apply 1a2b3c... x\n",
         {"src/App.tsx", "README.md"}},
        {"a conflict without the phrase names no file",
         "CONFLICT (modify/delete): a.txt deleted in HEAD and modified in 1a2b3c.\n",
         {}},
        {"the phrase without CONFLICT is not a conflict", "Merge conflict in a.txt\n", {}},
        {"spaces around the path are trimmed",
         "CONFLICT (add/add): Merge conflict in  spaced.txt \t\n",
         {"spaced.txt"}},
        {"no output", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GitErrorText::parseConflictFiles(c.output), c.files) << c.name;
}
