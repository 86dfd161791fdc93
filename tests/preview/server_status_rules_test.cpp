#include "preview/server_status_rules.h"

#include <gtest/gtest.h>

using namespace vantry;

namespace {

struct StateCase {
    bool isRunning;
    bool isReady;
    std::optional<std::string> lastError;
    ServerStatusColor color;
    const char* text;
};

}  // namespace

TEST(ServerStatusRules, TheFirstRuleThatHoldsDecidesColourAndText) {
    const StateCase cases[] = {
        {false, false, std::nullopt, ServerStatusColor::gray, "Server Stopped"},
        {true, false, std::nullopt, ServerStatusColor::orange, "Starting..."},
        {true, true, std::nullopt, ServerStatusColor::green, "Server Running"},
        {false, true, std::nullopt, ServerStatusColor::green, "Server Running"},
        // An error wins whatever the server says about itself; an empty text is an error.
        {true, true, "Port 3000 is in use", ServerStatusColor::red, "Server Error"},
        {false, false, "boom", ServerStatusColor::red, "Server Error"},
        {true, true, std::string(), ServerStatusColor::red, "Server Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("running ") + (c.isRunning ? "yes" : "no") + ", ready " +
                     (c.isReady ? "yes" : "no") + ", error " + c.lastError.value_or("(none)"));
        EXPECT_EQ(serverStatusColor(c.isRunning, c.isReady, c.lastError), c.color);
        EXPECT_EQ(serverStatusText(c.isRunning, c.isReady, c.lastError), c.text);
    }
}

TEST(ServerStatusRules, TheExcerptKeepsSixtyPerceivedCharacters) {
    const std::string sixty(60, 'a');
    // A family emoji: seven code points, twenty-five bytes, one character.
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
        "\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6";
    const struct {
        std::string error;
        std::string excerpt;
    } cases[] = {
        {"", ""},
        {"Port in use", "Port in use"},
        {sixty, sixty},
        {sixty + "b", sixty + "..."},
        {std::string(59, 'a') + family, std::string(59, 'a') + family},
        {std::string(59, 'a') + family + family, std::string(59, 'a') + family + "..."},
        {family + std::string(60, 'c'), family + std::string(59, 'c') + "..."},
        // A letter with a combining accent is one character.
        {std::string(59, 'a') + "e\xCC\x81", std::string(59, 'a') + "e\xCC\x81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(serverErrorExcerpt(c.error), c.excerpt);
    }
}

TEST(ServerStatusRules, ThePortButtonNamesThePortInPlainDigits) {
    EXPECT_EQ(killPortLabel(3000), "Kill process on port 3000");
    EXPECT_EQ(killPortLabel(51730), "Kill process on port 51730");
}
