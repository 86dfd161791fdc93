/*
 * Feeds literal git output to two text functions and compares the results exactly, without a
 * repository or a git process. The friendlyGitError tables cover the step from a recognised
 * keyword to a fixed sentence, and the fallback to git's own lines when there is none. The
 * parseConflictFiles table covers the paths taken from merge output. Rows are independent and
 * checked with EXPECT_EQ, so a failing row doesn't hide those after it, and a changed word, space
 * or line break in a result fails its row.
 */
#include "git/git_error_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantry;

// The rows fix the order of the checks as well as the wording. Output with "[rejected]" on its
// first line and "Authentication failed" on its second gives the sign-in sentence, so the order of
// the keywords decides and not their place in the text.
TEST(FriendlyGitError, TheFirstKeywordFoundChoosesTheSentence) {
    struct Case {
        // Raw output, line ends included: one row ends in "\r\n" and must still match.
        std::string output;
        // The complete answer. Output of nothing but blanks gives an empty string and no general
        // sentence.
        std::string sentence;
    };
    // Shared by refused passwords, a prompt that git could not show, and HTTP errors 401 and 403.
    // The bare number is not enough: "returned error: 401" leads here, while "answered 401" in a
    // warning about a mirror keeps git's words.
    const std::string authentication = "GitHub authentication failed. Please reconnect to GitHub.";
    // Expected for "[rejected]" but not for "[remote rejected]". The latter quotes the reason in
    // parentheses and, if there are "remote:" lines, joins their text behind "It said:" without
    // the "remote: error:" prefixes.
    const std::string rejected = "Someone else has pushed changes. Pull first, then try again.";
    // The phrase "unable to access" is enough for this sentence, even with no cause behind it. The
    // same phrase followed by "returned error: 403" gives the authentication sentence, so that
    // check has to come before this one.
    const std::string offline = "Can't connect to GitHub. Check your internet connection.";
    // In the rows that fall back to git's words, "fatal: " and "error: " are removed from every
    // line they start, while "warning: " stays.
    const Case cases[] = {
        {"remote: Invalid username or password.\n"
         "fatal: Authentication failed for 'https://github.com/acme/shop.git/'\n",
         authentication},
        {"fatal: could not read Username for 'https://github.com': terminal prompts disabled\n",
         authentication},
        {"fatal: unable to access 'https://github.com/acme/shop.git/': The requested URL "
         "returned error: 403\n",
         authentication},
        {"error: RPC failed; HTTP 401 curl 22 The requested URL returned error: 401\r\n",
         authentication},
        {"! [rejected] main -> main (non-fast-forward)", rejected},
        // Only a push that is behind means the team pushed first; the server's own refusals
        // are told with its reason.
        {"! [remote rejected] main -> main (pre-receive hook declined)",
         "The server refused the push (pre-receive hook declined)."},
        {"remote: error: GH006: Protected branch update failed for refs/heads/main.\n"
         "remote: error: Changes must be made through a pull request.\n"
         "To https://github.com/acme/shop.git\n"
         " ! [remote rejected] main -> main (protected branch hook declined)\n"
         "error: failed to push some refs to 'https://github.com/acme/shop.git'\n",
         "The server refused the push (protected branch hook declined). It said: GH006: "
         "Protected branch update failed for refs/heads/main. Changes must be made through a "
         "pull request."},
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
        {"! [rejected] main (fetch first)\nfatal: Authentication failed for 'https://x/'",
         authentication},
        {"unable to access: Permission denied", offline},
        // The remote's address is git's to print: its digits and words are no sign-in
        // failure.
        {"To https://github.com/acme/app-2401.git\n ! [rejected] main -> main (fetch first)\n",
         rejected},
        {"fatal: repository 'https://github.com/acme/app-403/' not found\n",
         "repository 'https://github.com/acme/app-403/' not found"},
        {"fatal: 'https://github.com/Authentication-failed/x' does not appear to be a git "
         "repository\n",
         "'https://github.com/Authentication-failed/x' does not appear to be a git repository"},
        {"warning: mirror https://x/app-401/ answered 401, trying origin\n",
         "warning: mirror https://x/app-401/ answered 401, trying origin"},
        // No keyword: git's own words, without its prefixes.
        {"fatal: repository 'x' not found\n", "repository 'x' not found"},
        {"error: src refspec main does not match any\nerror: failed to push some refs",
         "src refspec main does not match any\nfailed to push some refs"},
        {"  \n", ""},
    };
    // The rows have no names, so a failure prints the input itself.
    for (const auto& c : cases)
        EXPECT_EQ(GitErrorText::friendlyGitError(c.output), c.sentence) << c.output;
}

// Git's own words are shown in whole lines: its first paragraph, at most six lines of it,
// never a line cut short.
TEST(FriendlyGitError, ShowsGitsFirstLinesWhole) {
    struct Case {
        const char* what;
        std::string output;
        std::string sentence;
    };
    // With 300 characters on one line, a limit counted in characters below that would change the
    // result.
    const std::string longLine(300, 'x');
    // A blank line ends the paragraph, so the suggested push command in the detached HEAD row is
    // dropped. The last row shows why progress lines go before counting: it has nine lines, four
    // of them progress. Six lines counted from the top would end at Banner.jsx and lose the
    // advice, whereas the five that remain after filtering all fit.
    const Case cases[] = {
        {"a long line stays whole", longLine + "\nsecond\n", longLine + "\nsecond"},
        {"the first paragraph only",
         "fatal: You are not currently on a branch.\nTo push the history leading to the current "
         "(detached HEAD)\nstate now, use\n\n    git push origin HEAD:<name-of-remote-branch>\n",
         "You are not currently on a branch.\nTo push the history leading to the current "
         "(detached HEAD)\nstate now, use"},
        {"a hint finishes its sentence",
         "error: Pulling is not possible because you have unmerged files.\nhint: Fix them up in "
         "the work tree, and then use 'git add/rm <file>'\nhint: as appropriate to mark "
         "resolution and make a commit.\nfatal: Exiting because of an unresolved conflict.\n",
         "Pulling is not possible because you have unmerged files.\nhint: Fix them up in the "
         "work tree, and then use 'git add/rm <file>'\nhint: as appropriate to mark resolution "
         "and make a commit.\nExiting because of an unresolved conflict."},
        {"at most six lines", "1\n2\n3\n4\n5\n6\n7\n8\n", "1\n2\n3\n4\n5\n6"},
        {"progress lines are left out before the limit",
         "Updating 0dc1f08..4236d73\nFrom http://127.0.0.1:8080/acme/app.git\n"
         " * branch            main       -> FETCH_HEAD\n"
         "   0dc1f08..4236d73  main       -> origin/main\n"
         "error: The following untracked working tree files would be overwritten by merge:\n"
         "\tsrc/widgets/Banner.jsx\n\tsrc/widgets/Card.jsx\n"
         "Please move or remove them before you merge.\nAborting\n",
         "The following untracked working tree files would be overwritten by merge:\n"
         "\tsrc/widgets/Banner.jsx\n\tsrc/widgets/Card.jsx\n"
         "Please move or remove them before you merge.\nAborting"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GitErrorText::friendlyGitError(c.output), c.sentence) << c.what;
}

// A line yields a path when it has both "CONFLICT" and "Merge conflict in". The rest of the line,
// trimmed, is the path, and the paths stay in the order of the output: src/App.tsx comes before
// README.md, which sorting would turn round.
TEST(ParseConflictFiles, TakesThePathsOfTheConflictLinesInOrder) {
    struct Case {
        const char* name;
        std::string output;
        // Empty for a modify/delete conflict as well as for no output, so an empty list is no
        // proof that a merge went through.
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
