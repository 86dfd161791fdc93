#include "preview/source_hint_rules.h"

#include <gtest/gtest.h>

using namespace vantry;

TEST(SourceHintRules, TheLabelIsTheFileNameAndTheLine) {
    const struct {
        const char* file;
        long long line;
        const char* text;
    } cases[] = {
        {"/home/me/app/src/components/Button.tsx", 42, "Button.tsx:42"},
        {"src/components/Button.tsx", 42, "Button.tsx:42"},
        {"Button.tsx", 7, "Button.tsx:7"},
        {"/home/me/app/src/", 3, "src:3"},
        {"", 0, ":0"},
        {"/", 1, "/:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(sourceHintText(c.file, c.line), c.text);
    }
}

TEST(SourceHintRules, TheHintSitsTwentyPointsBelowTheElementsCentre) {
    const struct {
        double x, y, width, height;
        PreviewPoint centre;
    } cases[] = {
        {100, 50, 200, 40, {200, 110}},
        {100, 200, 50, 30, {125, 250}},
        {0, 0, 0, 0, {0, 20}},
        {-20, -10, 40, 10, {0, 20}},  // scrolled partly out of view
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        EXPECT_EQ(sourceHintCentre(c.x, c.y, c.width, c.height), c.centre);
    }
}
