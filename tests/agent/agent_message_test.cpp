/*
 * Feeds JSON text to AgentMessage::decode and parsed JSON to AnyCodable::decode, then checks what
 * comes back. A line either gives a message, whose members other than type can be absent, or gives
 * an empty result; no test expects a throw. The AnyCodable tests pass the decoded value through
 * kindOf, which turns its predicates into one enum, so that a table can pair a JSON text with the
 * kind it must read as.
 */
#include "agent/agent_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace vantry;

namespace {

TEST(AgentMessageTest, OnlyATypeGivesEveryOptionalAbsent) {
    const auto message = AgentMessage::decode(R"({"type":"status"})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->type, "status");
    EXPECT_FALSE(message->data);
    EXPECT_FALSE(message->success);
    EXPECT_FALSE(message->result);
    EXPECT_FALSE(message->error);
    EXPECT_FALSE(message->content);
    EXPECT_FALSE(message->toolName);
    EXPECT_FALSE(message->sessionId);
}

TEST(AgentMessageTest, NullMembersAreAbsentAndPresentOnesAreRead) {
    const auto complete = AgentMessage::decode(
        R"({"type":"complete","success":null,"result":"Done","sessionId":"s-1","data":null})");
    ASSERT_TRUE(complete);
    EXPECT_FALSE(complete->success);
    EXPECT_EQ(complete->result, "Done");
    EXPECT_EQ(complete->sessionId, "s-1");
    EXPECT_FALSE(complete->data);

    const auto assistant = AgentMessage::decode(
        R"({"type":"assistant","content":"Hi","toolName":"Edit","success":false,"error":"e",)"
        R"("extra":{"any":[1,"thing"]},"another":null})");
    ASSERT_TRUE(assistant) << "members of other names are ignored";
    EXPECT_EQ(assistant->content, "Hi");
    EXPECT_EQ(assistant->toolName, "Edit");
    // An absent success would not equal false, so this checks both that the member was read and
    // what it holds. EXPECT_FALSE alone would also pass for an absent one.
    EXPECT_EQ(assistant->success, false);
    EXPECT_EQ(assistant->error, "e");
}

TEST(AgentMessageTest, WrongKindsAndNonObjectsFailToDecode) {
    // The first three lines have no string type, the next seven give an optional member a value of
    // the wrong kind, two are valid JSON but not objects, and the last three are not valid JSON
    // text. Nothing is converted: "true" and 1 are both refused for success.
    const std::vector<std::string> rejected = {
        R"({"result":"no type"})",
        R"({"type":3})",
        R"({"type":null})",
        R"({"type":"complete","success":"true"})",
        R"({"type":"complete","success":1})",
        R"({"type":"status","result":5})",
        R"({"type":"assistant","content":["x"]})",
        R"({"type":"assistant","toolName":false})",
        R"({"type":"error","error":{"message":"x"}})",
        R"({"type":"status","sessionId":7})",
        R"(["type","status"])",
        R"("status")",
        R"({"type":"status")",
        "{\"type\":\"status\",\"result\":\"\xC3\"}",  // not UTF-8
        "",
    };
    for (const auto& line : rejected) EXPECT_FALSE(AgentMessage::decode(line)) << line;
}

TEST(AgentMessageTest, DataOfAnyFormNeverFailsAndKeepsPlainValues) {
    const auto message =
        AgentMessage::decode(R"({"type":"message","data":[1,2.5,"text",{"flag":true},null]})");
    ASSERT_TRUE(message);
    ASSERT_TRUE(message->data);
    const auto& list = message->data->value();
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 5u);
    EXPECT_TRUE(list[0].is_number_integer());
    EXPECT_EQ(list[0].get<std::int64_t>(), 1);
    EXPECT_TRUE(list[1].is_number_float());
    EXPECT_DOUBLE_EQ(list[1].get<double>(), 2.5);
    EXPECT_EQ(list[2], "text");
    // The list is const, so operator[] cannot insert a missing member; the element must be known
    // to be an object before its flag is read.
    ASSERT_TRUE(list[3].is_object());
    EXPECT_TRUE(list[3]["flag"].is_boolean());
    EXPECT_TRUE(list[4].is_null());

    // Only presence is tested, so a data value of false still counts as data. It is a null
    // directly under data that reads as absent.
    for (const char* data : {"\"x\"", "{\"a\":{}}", "[]", "false", "-0.5"}) {
        const auto other =
            AgentMessage::decode(std::string(R"({"type":"message","data":)") + data + "}");
        EXPECT_TRUE(other && other->data) << data;
    }
}

// A line nested deeper than the limit is rejected like any malformed line, before any
// recursive work could run out of stack; brackets inside strings do not count.
TEST(AgentMessageTest, NestingIsBoundedAndDeeperLinesAreRejected) {
    // Wraps the number 1 in the given number of levels: nested(2, "[", "]") gives data [[1]],
    // which is three levels deep with the message object around it.
    const auto nested = [](std::size_t levels, const char* open, const char* close) {
        std::string data;
        for (std::size_t i = 0; i < levels; ++i) data += open;
        data += "1";
        for (std::size_t i = 0; i < levels; ++i) data += close;
        return std::string(R"({"type":"message","data":)") + data + "}";
    };
    // The message object itself is the first level.
    const std::size_t limit = AgentMessage::maxNestingDepth;
    struct Case {
        std::size_t dataLevels;
        const char* open;
        const char* close;
        bool decodes;
    };
    // With limit - 1 levels of data the message object brings the total to exactly the limit,
    // which decodes; one more level does not. Lists and objects are both tried, since either kind
    // of bracket must count.
    for (const auto& c : {Case{limit - 1, "[", "]", true}, Case{limit - 1, "{\"k\":", "}", true},
                          Case{limit, "[", "]", false}, Case{limit, "{\"k\":", "}", false},
                          Case{21'000, "[", "]", false}, Case{200'000, "{\"k\":", "}", false}}) {
        EXPECT_EQ(AgentMessage::decode(nested(c.dataLevels, c.open, c.close)).has_value(),
                  c.decodes)
            << c.dataLevels << " levels of " << c.open;
    }

    // The escaped quote stands before an opening bracket and brace. A depth count that took it for
    // the end of the string would see those two as real nesting.
    const std::string brackets(100'000, '[');
    const auto quoted = AgentMessage::decode(R"({"type":"status","result":")" + brackets +
                                             R"(\"[{","data":"]]]"})");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->result, brackets + "\"[{");
}

enum class Kind { boolean, integer, floating, string, list, map, null };

struct AnyCase {
    const char* json;
    Kind kind;
};

Kind kindOf(const AnyCodable& value) {
    if (value.isBool()) return Kind::boolean;
    if (value.isInteger()) return Kind::integer;
    if (value.isDouble()) return Kind::floating;
    if (value.isString()) return Kind::string;
    if (value.isList()) return Kind::list;
    if (value.isMap()) return Kind::map;
    // Null is what remains when no other predicate holds; isNull itself is not asked.
    return Kind::null;
}

TEST(AnyCodableTest, TakesTheFirstKindThatFitsInOrder) {
    const std::vector<AnyCase> cases = {
        {"3", Kind::integer},
        {"3.5", Kind::floating},
        {"true", Kind::boolean},
        {"false", Kind::boolean},
        {"1", Kind::integer},
        {"0", Kind::integer},
        {"-9223372036854775808", Kind::integer},   // the smallest 64-bit value
        {"9223372036854775807", Kind::integer},    // the largest
        {"9223372036854775808", Kind::floating},   // 2^63
        {"18446744073709551616", Kind::floating},  // 2^64
        {"2.0", Kind::integer},                    // exactly a 64-bit integer, so it reads as one
        {"1e3", Kind::integer},
        {"-0.5", Kind::floating},
        {"\"3\"", Kind::string},
        {"null", Kind::null},
        {"[]", Kind::list},
        {"{}", Kind::map},
    };
    for (const auto& c : cases) {
        // The third argument turns parser exceptions off. The number cases depend on value, not
        // spelling: 2.0 and 1e3 are whole and fit in 64 signed bits, so they read as integers,
        // while 9223372036854775808 is one past the largest such value and reads as floating.
        const auto value = AnyCodable::decode(nlohmann::json::parse(c.json, nullptr, false, false));
        EXPECT_EQ(kindOf(value), c.kind) << c.json;
    }
    EXPECT_EQ(AnyCodable::decode(nlohmann::json::parse("1")).value(), 1);
    EXPECT_DOUBLE_EQ(
        AnyCodable::decode(nlohmann::json::parse("18446744073709551616")).value().get<double>(),
        18446744073709551616.0);
    EXPECT_TRUE(AnyCodable().isNull());
}

TEST(AnyCodableTest, NestedValuesAreNormalisedAllTheWayDown) {
    const auto value = AnyCodable::decode(nlohmann::json::parse(
        R"({"outer":[{"big":18446744073709551616,"n":7,"list":[true,null,"s"]}],"x":0.25})"));
    ASSERT_TRUE(value.isMap());
    const auto& inner = value.value()["outer"][0];
    EXPECT_TRUE(inner["big"].is_number_float());
    EXPECT_TRUE(inner["n"].is_number_integer());
    EXPECT_EQ(inner["list"], nlohmann::json::parse(R"([true,null,"s"])"));
    EXPECT_TRUE(value.value()["x"].is_number_float());
}

}  // namespace
