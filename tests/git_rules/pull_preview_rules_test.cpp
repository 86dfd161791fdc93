/*
 * Checks the rules of a sheet that previews a pull: which content and subtitle it shows, the
 * banner about files changed on both sides, and what happens after the pull. A result goes to two
 * functions that share the work: failureMessage gives the alert for a pull that was not done, and
 * doneNotice gives the notice for one that was done but left overlaps. A plain success gives
 * neither.
 */
#include "git_rules/pull_preview_rules.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::PullPreviewRules;

namespace {

// The commits and files are default-made elements, because the rules here ask how many there are
// and not what they hold.
PullPreview preview(size_t commits, size_t files, int conflicts, int behind) {
    PullPreview built;
    built.commits.resize(commits);
    built.fileChanges.resize(files);
    built.conflictCount = conflicts;
    built.behindCount = behind;
    return built;
}

}  // namespace

TEST(PullPreviewRules, ContentAndSubtitleFollowLoadingAndWhatIsIncoming) {
    struct Case {
        const char* what;
        bool loading;
        std::optional<PullPreview> preview;
        Content content;
        std::optional<std::string> subtitle;
    };
    // Loading is the case without a preview that still has a subtitle. Otherwise the two lists
    // decide between upToDate and preview: both empty means up to date even with a behind count of
    // 3, and one entry in either is enough for a preview. The number in the subtitle is the behind
    // count, as the row without commits shows by saying "1 update".
    const Case cases[] = {
        {"loading", true, std::nullopt, Content::loading, "Checking for updates..."},
        {"no preview", false, std::nullopt, Content::unavailable, std::nullopt},
        {"nothing incoming though behind", false, preview(0, 0, 0, 3), Content::upToDate,
         std::nullopt},
        {"commits without files", false, preview(2, 0, 0, 2), Content::preview,
         "2 updates from the team"},
        {"files without commits", false, preview(0, 1, 0, 1), Content::preview,
         "1 update from the team"},
        {"twelve", false, preview(12, 4, 1, 12), Content::preview, "12 updates from the team"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(content(c.loading, c.preview), c.content);
        EXPECT_EQ(subtitle(c.loading, c.preview), c.subtitle);
    }
}

TEST(PullPreviewRules, BannerPluralsAndWhenItShows) {
    EXPECT_EQ(conflictBannerText(1), "1 file you changed was also changed by the team");
    // Two words change with the number, "files" and "were".
    EXPECT_EQ(conflictBannerText(2), "2 files you changed were also changed by the team");
    EXPECT_EQ(updateCountText(1), "1 update from the team");
    EXPECT_EQ(updateCountText(0), "0 updates from the team");

    // Having no preview counts as expecting no conflicts, so callers need not test for it first.
    EXPECT_FALSE(conflictsExpected(std::nullopt));
    EXPECT_FALSE(conflictsExpected(preview(1, 1, 0, 1)));
    EXPECT_TRUE(conflictsExpected(preview(1, 1, 1, 1)));
}

TEST(PullPreviewRules, PullResultsBecomeTheAlertAndADonePullCloses) {
    struct Case {
        GitOperationResult result;
        std::optional<std::string> message;
    };
    // Overlaps give no message because that pull did go through. A conflict left the project
    // unchanged, so its text explains how to combine the work by hand. Two files are named and
    // joined with "and", five are counted, and an empty list falls back to "change the same
    // files", so the sentence still reads well without names.
    const Case cases[] = {
        {GitOperationResult::success("Pulled successfully"), std::nullopt},
        {GitOperationResult::pulledWithOverlaps({"a.tsx"}), std::nullopt},
        {GitOperationResult::error("No project configured"), "No project configured"},
        // Nothing changed: which files both sides change, and how to combine them.
        {GitOperationResult::conflict({"a.tsx", "b.css"}),
         "Nothing was changed: your commits and the team's both change a.tsx and b.css, so "
         "Vantry can't combine them. To combine them yourself, run git rebase --autostash "
         "origin/main in the "
         "terminal (Settings > Advanced Mode (Terminal)), keep the right parts of each file, "
         "then git add them and run git rebase --continue."},
        // Many are counted; the alert lists them below the sentence.
        {GitOperationResult::conflict({"a", "b", "c", "d", "e"}),
         "Nothing was changed: your commits and the team's both change 5 files, so Vantry "
         "can't combine them. To combine them yourself, run git rebase --autostash origin/main in "
         "the "
         "terminal (Settings > Advanced Mode (Terminal)), keep the right parts of each file, "
         "then git add them and run git rebase --continue."},
        {GitOperationResult::conflict({}),
         "Nothing was changed: your commits and the team's change the same files, so Vantry "
         "can't combine them. To combine them yourself, run git rebase --autostash origin/main in "
         "the terminal "
         "(Settings > Advanced Mode (Terminal)), keep the right parts of each file, then git add "
         "them and run git rebase --continue."},
        {GitOperationResult::authRequired(), "Please connect to GitHub first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.value_or("closes"));
        // The branch name ends up in the rebase command as origin/main.
        EXPECT_EQ(failureMessage(c.result, "main"), c.message);
    }
}

// Each kind of overlap gets its own sentence; where the user's version is not in the project,
// the notice says it is only in the backup and how to bring it back.
TEST(PullPreviewRules, EachKindOfOverlapIsToldAsItIs) {
    using Kind = PulledOverlap::Kind;
    // The same name is expected inside the messages, in quotes, so it is defined once and joined
    // into each of them.
    const std::string backup = "Vantry backup before pull 2026-12-18T05:00:00Z";
    const std::string lead =
        "The team's updates are in and your work is back, but you and the team changed the "
        "same files. ";
    const std::string keptToo =
        " A copy of your work is also kept in git's stash list, as \"" + backup + "\".";
    struct Case {
        std::vector<PulledOverlap> overlaps;
        std::string message;
    };
    // Each message is the lead, one sentence for each kind of overlap, and the remark about the
    // stash copy. The kind teamVersionKept adds a checkout command, since there the user's version
    // is in the backup alone. In the last case the two files with both versions share one
    // sentence, and that sentence comes after the one for old.js although a.css is first in the
    // list.
    const Case cases[] = {
        {{{"public/logo.png", Kind::teamVersionKept}},
         lead +
             "public/logo.png: the team's version is in the project; yours is only in the "
             "backup \"" +
             backup +
             "\". To bring yours back, run git checkout 1a2b3c4 -- "
             "public/logo.png in the terminal (Settings > Advanced Mode (Terminal))." +
             keptToo},
        {{{"old.js", Kind::backAfterDeletion}},
         lead +
             "old.js: the team changed it after you deleted it; it is back with the team's "
             "changes." +
             keptToo},
        {{{"notes.md", Kind::deletedByTeam}},
         lead +
             "notes.md: the team deleted it after you changed it; your version is still in "
             "the project, as a new file." +
             keptToo},
        {{{"a.css", Kind::bothVersions},
          {"old.js", Kind::backAfterDeletion},
          {"b.css", Kind::bothVersions}},
         lead +
             "old.js: the team changed it after you deleted it; it is back with the team's "
             "changes. a.css and b.css: show both versions, between <<<<<<< and >>>>>>> "
             "lines: keep the right parts and remove those lines before you commit." +
             keptToo},
    };
    for (const auto& c : cases) {
        // The third argument is the id that appears in the git checkout command; the second is the
        // name quoted in the text.
        const auto notice =
            doneNotice(GitOperationResult::pulledWithOverlaps(c.overlaps, backup, "1a2b3c4"));
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->title, "Updates Pulled");
        EXPECT_EQ(notice->message, c.message);
    }
}

// Only a pull done with overlaps leaves a notice for after the sheet: it names the files.
TEST(PullPreviewRules, APullDoneWithOverlapsLeavesANoticeNamingTheFiles) {
    // Plain paths without kinds or a backup name give the shorter wording: "same lines in" the
    // files, and the backup described by how its name begins and what follows it.
    const auto one = doneNotice(GitOperationResult::pulledWithOverlaps({"src/App.css"}));
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->title, "Updates Pulled");
    EXPECT_EQ(one->message,
              "The team's updates are in and your work is back, but you and the team changed the "
              "same lines in src/App.css. That file now shows both versions, between <<<<<<< and "
              ">>>>>>> lines: keep the right parts and remove those lines before you commit. A "
              "copy of your work is also kept in git's stash list, as \"Vantry backup before "
              "pull\" followed by the time of the pull.");
    EXPECT_TRUE(one->listed.empty()) << "a few files are named in the sentence";
    const auto three =
        doneNotice(GitOperationResult::pulledWithOverlaps({"a.css", "b.tsx", "c.md"}));
    ASSERT_TRUE(three.has_value());
    // With three files the names are joined by a comma and "and", and "That file now shows" turns
    // into "Those files now show".
    EXPECT_NE(three->message.find("same lines in a.css, b.tsx and c.md. Those files now show"),
              std::string::npos)
        << three->message;
    // More are counted in the sentence and listed below it.
    const std::vector<std::string> many = {"a.css", "b.tsx", "c.md", "d.ts"};
    // Four files are one more than the sentence names, so it gives their number and the names move
    // to the listed field.
    const auto four = doneNotice(GitOperationResult::pulledWithOverlaps(many));
    ASSERT_TRUE(four.has_value());
    EXPECT_NE(four->message.find("same lines in 4 files. Those files now show"), std::string::npos)
        << four->message;
    // The paths are listed in the order they were given.
    EXPECT_EQ(four->listed, many);
    // A conflict names files too, but that pull was not done, so it must not leave a notice that
    // says updates are in.
    for (const auto& other :
         {GitOperationResult::success("Pulled successfully"), GitOperationResult::conflict({"a"}),
          GitOperationResult::error("x"), GitOperationResult::authRequired()})
        EXPECT_FALSE(doneNotice(other).has_value());
}
