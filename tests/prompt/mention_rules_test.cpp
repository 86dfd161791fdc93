/*
 * Checks how a mention is found at the end of the input and how a picked file path replaces it.
 * Detection reports the byte offset of the "@" and the query after it; insertion takes that offset
 * back, together with the text as it stands by then, and returns the new text and cursor. The two
 * tables cover each step alone, and the last two tests chain them.
 */
#include "prompt/mention_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vantry;

namespace {

TEST(MentionRulesTest, DetectsTheMentionTheTextEndsIn) {
    struct Case {
        const char* name;
        std::string text;
        // The trigger is a byte offset, not a character count: after "fix" and a two-byte no-break
        // space the "@" is at 5. An empty query still counts as a mention, so a lone "@" gives {0,
        // ""} rather than nullopt.
        std::optional<ActiveMention> expected;
    };
    const std::vector<Case> cases = {
        {"no at sign", "hello", std::nullopt},
        {"empty", "", std::nullopt},
        {"at alone", "@", ActiveMention{0, ""}},
        {"at the start", "@but", ActiveMention{0, "but"}},
        {"after a blank", "fix @Butt", ActiveMention{4, "Butt"}},
        {"after a tab", "fix\t@b", ActiveMention{4, "b"}},
        {"after a line feed", "one\n@b", ActiveMention{4, "b"}},
        {"after a no-break space", "fix\xC2\xA0@b", ActiveMention{5, "b"}},
        {"after an ideographic space", "\xE3\x80\x80@b", ActiveMention{3, "b"}},
        {"inside a word", "a@b", std::nullopt},
        {"after an accented letter", "\xC3\xA9@b", std::nullopt},
        {"a blank closes it", "@but ", std::nullopt},
        {"a blank inside closes it", "@but ton", std::nullopt},
        {"the last at wins", "@one @two", ActiveMention{5, "two"}},
        {"the last at decides alone", "@one a@b", std::nullopt},
        {"double at", "@@", std::nullopt},
        {"path-like query", "see @src/comp.t", ActiveMention{4, "src/comp.t"}},
        {"non-ASCII query", "@caf\xC3\xA9", ActiveMention{0, "caf\xC3\xA9"}},
    };
    for (const auto& c : cases) EXPECT_EQ(detectMention(c.text), c.expected) << c.name;
}

TEST(MentionRulesTest, InsertsThePathAndKeepsEverythingElse) {
    struct Case {
        const char* name;
        std::string text;  // the input as it stands when the file is picked
        // Byte offset of the "@" found earlier; it may no longer fit the text, so insertion has to
        // check it again.
        std::optional<std::size_t> trigger;
        std::optional<MentionInsertion> expected;
    };
    // The path is 25 bytes, so "@", path and blank take 27, and each expected cursor is the
    // trigger plus 27: 4 gives 31, 10 gives 37. A tab or line feed ends the query but is not taken
    // as the blank, so a space goes in before it.
    const std::string path = "src/components/Button.tsx";
    const std::vector<Case> cases = {
        {"whole text", "@but", 0, MentionInsertion{"@" + path + " ", 27}},
        {"empty query", "@", 0, MentionInsertion{"@" + path + " ", 27}},
        {"after words", "fix @Butt", 4, MentionInsertion{"fix @" + path + " ", 31}},
        {"second mention", "@a.ts and @b", 10, MentionInsertion{"@a.ts and @" + path + " ", 37}},
        // Text that reached the input after the list opened stays; the mention takes the
        // blank that already follows it.
        {"description appended", "fix @but the header", 4,
         MentionInsertion{"fix @" + path + " the header", 31}},
        {"typed on after the query", "@but\tnow", 0, MentionInsertion{"@" + path + " \tnow", 27}},
        {"line appended", "@but\nmore", 0, MentionInsertion{"@" + path + " \nmore", 27}},
        {"non-ASCII around", "\xC3\xA9 @b\xC3\xBC ok", 3,
         MentionInsertion{"\xC3\xA9 @" + path + " ok", 30}},
        // Without a live trigger nothing is inserted.
        {"no trigger", "@but", std::nullopt, std::nullopt},
        {"input cleared", "", 0, std::nullopt},
        {"trigger past the end", "@b", 2, std::nullopt},
        {"trigger not on an at", "hello", 1, std::nullopt},
        {"at now inside a word", "x@but", 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(insertMention(c.text, c.trigger, path), c.expected) << c.name;
}

TEST(MentionRulesTest, TextTypedWhileTheListIsOpenSurvivesTheInsertion) {
    // The user opens the list, the chat panel appends an element description, then the user
    // picks a file: the trigger found at the last edit still marks the mention.
    std::string text = "make @but";
    // Detection has to run before the append: afterwards the blank behind "@but" would close the
    // mention and nothing would be found.
    const auto mention = detectMention(text);
    ASSERT_TRUE(mention);
    text += " the <button> in Header.tsx bigger";
    const auto inserted = insertMention(text, mention->triggerIndex, "src/Button.tsx");
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->text, "make @src/Button.tsx the <button> in Header.tsx bigger");
    // The cursor lands behind the blank that was already there, at 5 + 1 + 14 + 1 = 21, not at the
    // end of the appended text.
    EXPECT_EQ(inserted->text.substr(0, inserted->cursor), "make @src/Button.tsx ");
}

TEST(MentionRulesTest, DeletingTheTrailingBlankReopensTheMention) {
    const auto inserted = insertMention("see @b", 4, "src/a.ts");
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->text, "see @src/a.ts ");
    EXPECT_EQ(inserted->cursor, inserted->text.size());
    // The inserted blank closes the mention, so a finished insertion does not count as an active
    // one.
    EXPECT_EQ(detectMention(inserted->text), std::nullopt);
    std::string edited = inserted->text;
    edited.pop_back();
    // With the blank gone the whole inserted path becomes the query, still triggered at 4.
    EXPECT_EQ(detectMention(edited), (ActiveMention{4, "src/a.ts"}));
}

}  // namespace
