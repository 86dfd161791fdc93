// The rows of the git sheets: changed files, incoming changes and diff lines' colours.
#include <gtest/gtest.h>

#include "git_rules/changed_file_rules.h"
#include "git_rules/diff_line_style.h"
#include "git_rules/incoming_change_rules.h"
#include "git_rules/symbol_icons.h"
#include "tracking/unified_diff_parser.h"

using namespace vantry;

// Checks the pure rules that turn git data into what a row shows: texts, badges, symbols and
// colours, with no widget, repository or main loop involved. The first three tests walk a local
// table of cases, passing each input to static rule functions and comparing the results with the
// expected columns; the last asks for one diff line type at a time. The tests share no state, so
// they can run in any order. A new rule outcome usually means a new table row.
TEST(ChangedFileRules, DotAndCountsFollowTheLineCounts) {
    struct Case {
        int added, removed;
        SystemColor dot;
        std::optional<std::string> plus, minus;
    };
    // The dot depends on which counts are non-zero, not on their size: 3/0 is green, 0/5 red, and
    // both or neither orange. A zero count yields no text at all rather than "+0" or "-0".
    const Case cases[] = {
        {3, 0, SystemColor::green, "+3", std::nullopt},
        {0, 5, SystemColor::red, std::nullopt, "-5"},
        {2, 2, SystemColor::orange, "+2", "-2"},
        {0, 0, SystemColor::orange, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.added << "/" << c.removed);
        const ChangedFile file{.path = "a.ts", .added = c.added, .removed = c.removed};
        EXPECT_EQ(ChangedFileRules::statusDotColor(file), c.dot);
        EXPECT_EQ(ChangedFileRules::addedText(c.added), c.plus);
        EXPECT_EQ(ChangedFileRules::removedText(c.removed), c.minus);
    }
}

TEST(ChangedFileRules, BadgeDetailAndDiscardFollowTheKindOfEntry) {
    const SrgbColor grey = textSecondaryColor, blue{0.2, 0.5, 0.9};
    struct Case {
        ChangedFile file;
        const char* badge;
        SrgbColor badgeColor;
        const char* detail;
        bool offersDiscard;
    };
    // A trailing slash marks a folder, so "src/components.v2/" gets DIR and not a badge from
    // ".v2", and its detail is the parent, "src". The submodule flag likewise outranks the dot in
    // "ui.kit", and it alone withdraws the discard here. A rename is described by its new path.
    const Case cases[] = {
        {{.path = "src/App.tsx"}, "TS", blue, "src", true},
        {{.path = "components/"}, "DIR", grey, "", true},
        {{.path = "src/components.v2/"}, "DIR", grey, "src", true},
        {{.path = "src/Main.tsx", .renamedFrom = "src/App.tsx"}, "TS", blue, "src", true},
        {{.path = "lib", .isSubmodule = true}, "SUB", grey, "Submodule", false},
        {{.path = "packages/ui.kit", .isSubmodule = true},
         "SUB",
         grey,
         "Submodule in packages",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.path);
        EXPECT_EQ(ChangedFileRules::badgeLabel(c.file), c.badge);
        EXPECT_EQ(ChangedFileRules::badgeColor(c.file), c.badgeColor);
        EXPECT_EQ(ChangedFileRules::detailText(c.file), c.detail);
        EXPECT_EQ(ChangedFileRules::offersDiscard(c.file), c.offersDiscard);
    }
}

TEST(IncomingChangeRules, StatusStylesAndAuthorInitial) {
    using Status = IncomingFileChange::FileChangeStatus;
    struct Case {
        Status status;
        const char* symbol;
        SystemColor color;
        const char* label;
    };
    const Case cases[] = {
        {Status::added, "plus.circle.fill", SystemColor::green, "New"},
        {Status::modified, "pencil.circle.fill", SystemColor::blue, "Modified"},
        {Status::deleted, "minus.circle.fill", SystemColor::red, "Deleted"},
        {Status::renamed, "arrow.right.circle.fill", SystemColor::purple, "Renamed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto style = IncomingChangeRules::statusStyle(c.status);
        EXPECT_EQ(style.symbol, c.symbol);
        EXPECT_EQ(style.color, c.color);
        EXPECT_EQ(style.label, c.label);
        // Keeps a status from being drawn with the missing-image icon when its symbol has no
        // mapping.
        EXPECT_NE(SymbolIcons::iconName(style.symbol), "image-missing-symbolic");
    }
    EXPECT_EQ(IncomingChangeRules::authorInitial("ada"), "A");
    // The initial is a whole UTF-8 character, not a byte: the two bytes of "é" become the two of
    // "É".
    EXPECT_EQ(IncomingChangeRules::authorInitial("\xC3\xA9mile"), "\xC3\x89");
    EXPECT_EQ(IncomingChangeRules::authorInitial(""), "");
}

TEST(DiffLineStyle, ColoursByKind) {
    EXPECT_EQ(DiffLineStyle::of(DiffLineType::context).background, std::nullopt);
    EXPECT_EQ(DiffLineStyle::of(DiffLineType::context).textColor, textPrimaryColor);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(DiffLineStyle::of(DiffLineType::added).background, (SrgbColor{0.9, 1.0, 0.9}));
    EXPECT_EQ(DiffLineStyle::of(DiffLineType::removed).textColor, (SrgbColor{0.6, 0.2, 0.2}));
    EXPECT_EQ(DiffLineStyle::of(DiffLineType::hunkHeader).prefix, "@");
    EXPECT_EQ(DiffLineStyle::of(DiffLineType::hunkHeader).textColor, (SrgbColor{0.4, 0.4, 0.7}));
}
