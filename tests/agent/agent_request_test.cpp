/*
 * Encodes AgentRequest values and parses the text again to check which members are written, that a
 * prompt survives unchanged, and that invalid text throws.
 */
#include "agent/agent_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace vantry;

namespace {

// Gathers names into a set, so the comparisons do not depend on the order in which encode writes
// the members.
std::set<std::string> membersOf(const std::string& encoded) {
    std::set<std::string> members;
    const auto json = nlohmann::json::parse(encoded);
    for (const auto& [key, value] : json.items()) members.insert(key);
    return members;
}

TEST(AgentRequestTest, AbsentOptionalsAreLeftOutNotNull) {
    const AgentRequest bare{"edit", "/home/u/app", "Make it blue", {}, {}};
    EXPECT_EQ(membersOf(bare.encode()), (std::set<std::string>{"type", "projectPath", "prompt"}));

    const AgentRequest full{"edit", "/home/u/app", "Make it blue", "src/App.tsx", "session-9"};
    const auto json = nlohmann::json::parse(full.encode());
    EXPECT_EQ(membersOf(full.encode()),
              (std::set<std::string>{"type", "projectPath", "prompt", "filePath", "sessionId"}));
    EXPECT_EQ(json["filePath"], "src/App.tsx");
    EXPECT_EQ(json["sessionId"], "session-9");
    EXPECT_EQ(json["type"], "edit");
    EXPECT_EQ(json["projectPath"], "/home/u/app");
}

TEST(AgentRequestTest, APromptWithLineBreaksQuotesAndNonAsciiStaysOneLine) {
    const std::string prompt =
        "First line\nsecond line\r\nthird \"quoted\" and 'single' \\ back\tslash / "
        "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\x89\n";
    const AgentRequest request{"edit", "/p", prompt, {}, {}};
    const std::string encoded = request.encode();
    // A raw line break would split one request over two lines. JSON writes it as an escape, and
    // parsing below turns the escape back into the same byte.
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(encoded.find('\r'), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(encoded)["prompt"].get<std::string>(), prompt);
}

TEST(AgentRequestTest, TextThatIsNotUtf8CannotBeEncoded) {
    // The byte C3 opens a two-byte UTF-8 character, but the text ends there.
    const AgentRequest request{"edit", "/p", "broken \xC3", {}, {}};
    EXPECT_THROW(request.encode(), nlohmann::json::exception);
}

}  // namespace
