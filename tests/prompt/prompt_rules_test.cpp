#include "prompt/prompt_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantry;

namespace {

ElementInfo element(std::string tag) {
    ElementInfo info;
    info.tagName = std::move(tag);
    return info;
}

}  // namespace

// The checkpoint is named by the prompt's first 30 characters as a reader counts them, and
// always ends in "...". The agent gets the whole prompt; only the name is cut.
TEST(PromptRules, CheckpointDescriptionCutsAfterThirtyUserVisibleCharacters) {
    const std::string family =
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string accented = "e\xCC\x81";  // e + combining acute: one character
    const std::string thirty(30, 'x');
    struct Case {
        std::string prompt;
        std::string description;
    };
    const Case cases[] = {
        {"   ", "Before:    ..."},
        {"", "Before: ..."},
        {thirty, "Before: " + thirty + "..."},
        {thirty + "y", "Before: " + thirty + "..."},
        // The 30th character is a family emoji of five code points: kept whole.
        {std::string(29, 'a') + family + "tail",
         "Before: " + std::string(29, 'a') + family + "..."},
        // ...and one past the cut is dropped whole, never split.
        {std::string(30, 'a') + family, "Before: " + std::string(30, 'a') + "..."},
        {std::string(29, 'b') + accented + "c",
         "Before: " + std::string(29, 'b') + accented + "..."},
        {"line one\nline two", "Before: line one\nline two..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        EXPECT_EQ(checkpointDescription(c.prompt), c.description);
    }
}

TEST(PromptRules, ElementDescriptionNamesComponentSourceAndIdOrFirstClass) {
    auto full = element("div");
    full.componentName = "Header";
    full.source = SourceLocation{"/home/me/app/src/components/Header.tsx", 12, 7};
    full.elementId = "main";
    full.className = "nav dark";

    auto tagOnly = element("button");
    tagOnly.className = "btn primary";

    auto emptyComponent = full;
    emptyComponent.componentName = "";

    auto emptyId = full;
    emptyId.elementId = "";

    auto class29 = element("span");
    class29.className = std::string(29, 'c') + " other";
    auto class30 = element("span");
    class30.className = std::string(30, 'c');
    auto leadingBlank = element("p");
    leadingBlank.className = " late";
    // Characters, not bytes: 29 two-byte letters are still under the limit.
    auto class29Wide = element("i");
    std::string wide;
    for (int i = 0; i < 29; ++i) wide += "\xC3\xA9";
    class29Wide.className = wide;

    auto sourceNoFolders = element("a");
    sourceNoFolders.source = SourceLocation{"App.jsx", 3, std::nullopt};

    struct Case {
        const char* name;
        ElementInfo info;
        std::string description;
    };
    const Case cases[] = {
        {"id wins over class", full, "Header in Header.tsx:12 (id=\"main\")"},
        {"tag and first class", tagOnly, "<button> (class=\"btn\")"},
        {"empty component counts as absent", emptyComponent,
         "<div> in Header.tsx:12 (id=\"main\")"},
        {"empty id counts as absent", emptyId, "Header in Header.tsx:12 (class=\"nav\")"},
        {"first class of 29 shown", class29, "<span> (class=\"" + std::string(29, 'c') + "\")"},
        {"first class of 30 left out", class30, "<span>"},
        {"class starting with a blank", leadingBlank, "<p> (class=\"\")"},
        {"29 wide characters shown", class29Wide, "<i> (class=\"" + wide + "\")"},
        {"bare tag with source", sourceNoFolders, "<a> in App.jsx:3"},
        {"bare tag", element("section"), "<section>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(elementDescription(c.info), c.description);
    }
}

TEST(PromptRules, DroppedPathsQuoteOnlyPathsWithASpace) {
    EXPECT_EQ(formatDroppedPaths({"/tmp/a b.txt", "/tmp/c.txt"}), "\"/tmp/a b.txt\" /tmp/c.txt");
    // Nothing else is escaped: quotes and tabs stay as they are.
    EXPECT_EQ(formatDroppedPaths({"/tmp/it's\tx"}), "/tmp/it's\tx");
    EXPECT_EQ(formatDroppedPaths({}), "");
}

TEST(PromptRules, ArrowKeysMoveTheHighlightWithinTheMatches) {
    struct Case {
        int index;
        std::size_t count;
        bool down;
        int moved;
    };
    const Case cases[] = {
        {0, 3, true, 1},  {1, 3, true, 2},  {2, 3, true, 2},   // down stops at the last
        {2, 3, false, 1}, {1, 3, false, 0}, {0, 3, false, 0},  // up stops at the first
        {0, 0, true, 0},  {0, 0, false, 0},                    // no matches: stays 0
        {0, 1, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << "/" << c.count << (c.down ? " down" : " up"));
        EXPECT_EQ(movedSelection(c.index, c.count, c.down), c.moved);
    }
}
