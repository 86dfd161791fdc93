/*
 * Checks the commit that GitHeadReader reports against the one git itself reports, in throwaway
 * repositories built with real git commands. A table of preparations covers the ways HEAD and
 * branch refs can be stored; separate tests cover a HEAD that moves and cases that must give no
 * answer. A repository has no commit to name until a file has been written and committed after
 * gitInit.
 */
#include "platform/git_head_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "git_repo.h"
#include "test_support.h"

using namespace vantry;
namespace fs = std::filesystem;

namespace {

// The reader must name the same commit as git, however the repository stores HEAD.
TEST(GitHeadReader, NamesTheCommitGitNamesWhereverHeadIsStored) {
    struct Case {
        std::string name;
        std::function<fs::path(const fs::path& repo)> prepare;  // returns the work tree
    };
    const std::vector<Case> cases = {
        {"a branch in a loose ref", [](const fs::path& repo) { return repo; }},
        {"a branch in packed-refs",
         [](const fs::path& repo) {
             test::git(repo, {"pack-refs", "--all", "--prune"});
             // Shows that pruning removed the loose file, so packed-refs is the only place left
             // that can name the commit.
             EXPECT_FALSE(fs::exists(repo / ".git" / "refs" / "heads" / "main"));
             return repo;
         }},
        {"a loose ref newer than its packed copy",
         [](const fs::path& repo) {
             // packed-refs keeps naming the first commit while the second one goes into a new
             // loose ref, so a reader that preferred packed-refs would answer with the old commit.
             test::git(repo, {"pack-refs", "--all"});
             test::writeFile(repo / "b.txt", "b\n");
             test::gitCommitAll(repo, "Second");
             return repo;
         }},
        {"a detached HEAD",
         [](const fs::path& repo) {
             test::git(repo, {"checkout", "-q", "--detach"});
             return repo;
         }},
        {"a linked worktree with a commit of its own",
         [](const fs::path& repo) {
             const fs::path tree = repo.parent_path() / "linked";
             // In a linked worktree .git is a file that points into the main repository; HEAD is
             // the worktree's own, but branch refs are shared.
             test::git(repo, {"worktree", "add", "-q", "-b", "other", tree.string()});
             test::writeFile(tree / "c.txt", "c\n");
             test::gitCommitAll(tree, "On the other branch");
             return tree;
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test::TempDir temp;
        const fs::path repo = temp / "repo";
        test::gitInit(repo);
        test::writeFile(repo / "a.txt", "a\n");
        test::gitCommitAll(repo, "Initial");
        const fs::path tree = testCase.prepare(repo);
        EXPECT_EQ(GitHeadReader::currentHead(tree.string()), test::gitHead(tree));
        // For the linked worktree this reads the main work tree again, whose answer must not
        // follow the commit made on the other branch.
        EXPECT_EQ(GitHeadReader::currentHead(repo.string()), test::gitHead(repo));
    }
}

TEST(GitHeadReader, FollowsHeadAsItMoves) {
    test::TempDir temp;
    const fs::path repo = temp / "repo";
    test::gitInit(repo);
    test::writeFile(repo / "a.txt", "a\n");
    test::gitCommitAll(repo, "Initial");
    const auto first = GitHeadReader::currentHead(repo.string());
    test::writeFile(repo / "a.txt", "changed\n");
    test::gitCommitAll(repo, "Second");
    const auto second = GitHeadReader::currentHead(repo.string());
    EXPECT_NE(first, second);
    EXPECT_EQ(second, test::gitHead(repo));
    test::git(repo, {"checkout", "-q", "-b", "feature", "HEAD~1"});
    EXPECT_EQ(GitHeadReader::currentHead(repo.string()), first);
}

// Whatever it cannot read for sure, it leaves to git.
TEST(GitHeadReader, CannotTellWithoutACommitOrARepositoryOrFromAnOddHead) {
    test::TempDir temp;
    EXPECT_FALSE(GitHeadReader::currentHead((temp / "missing").string()));
    fs::create_directories(temp / "plain");
    EXPECT_FALSE(GitHeadReader::currentHead((temp / "plain").string()));

    const fs::path repo = temp / "repo";
    test::gitInit(repo);
    EXPECT_FALSE(GitHeadReader::currentHead(repo.string())) << "a branch without commits";

    test::writeFile(repo / "a.txt", "a\n");
    test::gitCommitAll(repo, "Initial");
    ASSERT_TRUE(GitHeadReader::currentHead(repo.string()));
    // A name that climbs out of the refs folder is not read.
    test::writeFile(repo / "outside", std::string(40, 'a') + "\n");
    // From .git/refs/heads, three steps up lead through refs and .git to the repository folder, so
    // the name ends at the file outside, whose 40 letters have the form of a commit id.
    test::writeFile(repo / ".git" / "HEAD", "ref: refs/heads/../../../outside\n");
    EXPECT_FALSE(GitHeadReader::currentHead(repo.string()));
}

}  // namespace
