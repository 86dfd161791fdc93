/*
 * Feeds JSON bodies to InspectorMessage and checks what comes out, from a complete report down to
 * input that has to be refused. Most tests start from the same complete body, change one part of
 * it and parse the result, so a failure points at that part. Three outcomes are kept apart: no
 * message at all, a message without an element, and an element whose single fields are empty,
 * zero, clamped or cut. The tests go through three entry points: parse for a whole body,
 * parseElementInfo for the element alone, and parseJsonText for raw text.
 */
#include "inspect/inspector_message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace vantry;
using nlohmann::json;

namespace {

// A complete, valid body that is built anew on each call, so a test may overwrite or erase keys
// without touching the next case. Changing a value here also changes what the first test expects
// and what the patched cases inherit.
json hoverBody() {
    return {{"type", "hover"},
            {"tagName", "button"},
            {"rect", {{"x", 10.5}, {"y", 20}, {"width", 100}, {"height", 30}}},
            {"text", "Save"},
            {"className", "btn primary"},
            {"id", "save"},
            {"componentName", "Toolbar"},
            {"source", {{"file", "/src/Toolbar.tsx"}, {"line", 12}, {"column", 7}}},
            {"attributes", {{"type", "submit"}, {"aria-label", "Save"}}}};
}

// A text of `count` copies of a UTF-8 character.
std::string repeated(const std::string& character, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += character;
    return text;
}

}  // namespace

TEST(InspectorMessage, ReadsAFullHoverReport) {
    const auto message = InspectorMessage::parse(hoverBody());
    // The ASSERT ends the test here when parsing gave nothing, because the lines below dereference
    // the result.
    ASSERT_TRUE(message);
    EXPECT_EQ(message->type, InspectorMessage::Type::hover);
    ElementInfo expected;
    expected.tagName = "button";
    expected.text = "Save";
    expected.source = SourceLocation{"/src/Toolbar.tsx", 12, 7};
    // The body mixes a fraction (10.5) with whole JSON numbers (20, 100, 30), and both kinds have
    // to arrive in the rect.
    expected.rect = {10.5, 20, 100, 30};
    expected.className = "btn primary";
    expected.elementId = "save";
    expected.componentName = "Toolbar";
    expected.attributes = {{{"type", "submit"}, {"aria-label", "Save"}}};
    // This compares an optional with a plain ElementInfo, which is unequal when the optional is
    // empty, so a missing element fails here too.
    EXPECT_EQ(message->element, expected);
}

TEST(InspectorMessage, BodiesWithoutAStringTypeAreUnreadable) {
    // Covers bodies that are no objects (text, array, null), an empty object, and objects whose
    // type is a number, null or absent. A nested pair such as {{"type", 1}} becomes a JSON object,
    // while the array has to be spelled out with json::array.
    const json cases[] = {
        "hover",       json::array({"hover"}), json::object(),
        {{"type", 1}}, {{"type", nullptr}},    {{"tagName", "div"}, {"rect", json::object()}},
        nullptr,
    };
    for (const auto& body : cases) EXPECT_FALSE(InspectorMessage::parse(body)) << body.dump();
}

TEST(InspectorMessage, TypesAreComparedExactly) {
    // Case and trailing spaces count: "Hover" and "hover " both give other, and so does the empty
    // string. An unknown type is still a readable message, unlike a type that is no string.
    const struct {
        const char* type;
        InspectorMessage::Type expected;
    } cases[] = {
        {"hover", InspectorMessage::Type::hover}, {"click", InspectorMessage::Type::click},
        {"leave", InspectorMessage::Type::leave}, {"Hover", InspectorMessage::Type::other},
        {"CLICK", InspectorMessage::Type::other}, {"hover ", InspectorMessage::Type::other},
        {"", InspectorMessage::Type::other},
    };
    for (const auto& c : cases) {
        auto body = hoverBody();
        body["type"] = c.type;
        const auto message = InspectorMessage::parse(body);
        ASSERT_TRUE(message) << c.type;
        EXPECT_EQ(message->type, c.expected) << c.type;
    }
}

TEST(InspectorMessage, ElementNeedsAStringTagNameAndAnObjectRect) {
    // A leave report carries neither tagName nor rect, so it parses with its type and an empty
    // element.
    const auto leave = InspectorMessage::parse(json{{"type", "leave"}});
    ASSERT_TRUE(leave);
    EXPECT_EQ(leave->type, InspectorMessage::Type::leave);
    EXPECT_FALSE(leave->element);

    const struct {
        const char* name;
        const char* key;
        json value;  // null removes the key
    } cases[] = {
        {"no rect", "rect", nullptr},        {"rect as array", "rect", json::array({1, 2, 3, 4})},
        {"rect as text", "rect", "0,0,1,1"}, {"no tag", "tagName", nullptr},
        {"numeric tag", "tagName", 5},
    };
    for (const auto& c : cases) {
        auto body = hoverBody();
        // A null in the table removes the key, so it tests a missing key and not a JSON null in
        // its place.
        if (c.value.is_null()) {
            body.erase(c.key);
        } else {
            body[c.key] = c.value;
        }
        const auto message = InspectorMessage::parse(body);
        ASSERT_TRUE(message) << c.name;
        // The bad part costs the element only; the assertion above shows that the message itself
        // survives.
        EXPECT_FALSE(message->element) << c.name;
    }
}

TEST(InspectorMessage, FieldsOfTheWrongKindBecomeNoneOrZero) {
    struct Case {
        const char* name;
        json patch;  // each key is set in the hover body, JSON nulls included
        std::function<void(const ElementInfo&)> check;
    };
    const Case cases[] = {
        {"fractional line truncates",
         {{"source", {{"file", "a.tsx"}, {"line", 12.7}}}},
         [](const ElementInfo& e) {
             EXPECT_EQ(e.source, (SourceLocation{"a.tsx", 12, std::nullopt}));
         }},
        {"negative fraction truncates toward zero",
         {{"source", {{"file", "a"}, {"line", -0.9}, {"column", 3.99}}}},
         [](const ElementInfo& e) {
             // Truncation drops the fraction: -0.9 gives 0 and 3.99 gives 3. Rounding would give
             // -1 and 4.
             EXPECT_EQ(e.source, (SourceLocation{"a", 0, 3}));
         }},
        {"no line gives 0, no column gives none",
         {{"source", {{"file", "a.tsx"}}}},
         [](const ElementInfo& e) {
             // Line and column differ when absent: the line falls back to 0, while the column is
             // optional and stays empty.
             EXPECT_EQ(e.source, (SourceLocation{"a.tsx", 0, std::nullopt}));
         }},
        {"numeric strings are no numbers",
         {{"source", {{"file", "a"}, {"line", "12"}, {"column", "3"}}}},
         [](const ElementInfo& e) {
             EXPECT_EQ(e.source, (SourceLocation{"a", 0, std::nullopt}));
         }},
        {"source without string file",
         {{"source", {{"file", 3}, {"line", 1}}}},
         [](const ElementInfo& e) { EXPECT_FALSE(e.source); }},
        {"source as text",
         {{"source", "a.tsx:3"}},
         [](const ElementInfo& e) { EXPECT_FALSE(e.source); }},
        {"width as numeric string",
         {{"rect", {{"x", 1}, {"y", 2}, {"width", "100"}, {"height", true}}}},
         [](const ElementInfo& e) {
             // The string "100" and the boolean true both count as no number and give 0, while x
             // and y in the same rect keep their values.
             EXPECT_EQ(e.rect, (ElementInfo::Rect{1, 2, 0, 0}));
         }},
        {"empty rect",
         {{"rect", json::object()}},
         [](const ElementInfo& e) { EXPECT_EQ(e.rect, ElementInfo::Rect{}); }},
        {"one numeric attribute spoils them all",
         {{"attributes", {{"href", "/a"}, {"tabindex", 3}}}},
         [](const ElementInfo& e) { EXPECT_FALSE(e.attributes); }},
        {"attributes as array",
         {{"attributes", json::array({"href"})}},
         [](const ElementInfo& e) { EXPECT_FALSE(e.attributes); }},
        {"empty id stays empty",
         {{"id", ""}},
         [](const ElementInfo& e) { EXPECT_EQ(e.elementId, std::optional<std::string>("")); }},
        {"null and numbers give none",
         {{"text", nullptr}, {"className", 4}, {"componentName", false}, {"id", json::array()}},
         [](const ElementInfo& e) {
             EXPECT_FALSE(e.text);
             EXPECT_FALSE(e.className);
             EXPECT_FALSE(e.componentName);
             EXPECT_FALSE(e.elementId);
         }},
        {"missing optional keys",
         {{"drop", {"text", "source", "attributes"}}},
         [](const ElementInfo& e) {
             // Dropping optional keys leaves the required tagName readable, so the element is
             // still there.
             EXPECT_EQ(e.tagName, "button");
             EXPECT_FALSE(e.text);
             EXPECT_FALSE(e.source);
             EXPECT_FALSE(e.attributes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = hoverBody();
        for (const auto& [key, value] : c.patch.items()) {
            // The key "drop" is an instruction to this loop and never reaches the body: its array
            // lists the keys to erase. With {"text", "source", "attributes"} three keys go and the
            // rest of the hover body stays.
            if (key == "drop") {
                for (const auto& dropped : value) body.erase(dropped.get<std::string>());
            } else {
                // The value replaces the whole top-level key and is not merged into it. An empty
                // rect patch therefore removes 10.5, 20, 100 and 30 together, which is why that
                // case expects zeros.
                body[key] = value;
            }
        }
        const auto message = InspectorMessage::parse(body);
        ASSERT_TRUE(message);
        ASSERT_TRUE(message->element);
        c.check(*message->element);
    }
}

TEST(InspectorMessage, NumbersAreClampedAndNonFiniteOnesCountAsMissing) {
    // A json value built in memory can hold infinity and NaN, although JSON text has no way to
    // write them.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double max = InspectorMessage::kMaxCoordinate;
    const int maxLine = InspectorMessage::kMaxLineOrColumn;
    // The four inputs have different ranges. Line and column are held between 0 and maxLine, x
    // between -max and max, and width between 0 and max, so -5 as a column gives 0 and -20 as a
    // width gives 0. Infinity is not clamped to a bound: it counts as missing, giving 0, or none
    // for the column. The integer limits check that values beyond the range of int are clamped and
    // do not wrap around.
    const struct {
        const char* name;
        json line;
        json column;
        json x;
        json width;
        int expectedLine;
        std::optional<int> expectedColumn;
        double expectedX;
        double expectedWidth;
    } cases[] = {
        {"ordinary", 40, 2, -15.5, 80, 40, 2, -15.5, 80},
        {"infinite", inf, -inf, -inf, inf, 0, std::nullopt, 0, 0},
        {"not a number", nan, nan, nan, nan, 0, std::nullopt, 0, 0},
        {"huge", 1e300, 4e9, 1e300, 1e300, maxLine, maxLine, max, max},
        {"huge negative", -1e300, -5, -1e300, -20, 0, 0, -max, 0},
        {"largest integers", std::numeric_limits<std::int64_t>::max(),
         std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::min(),
         std::numeric_limits<std::uint64_t>::max(), maxLine, maxLine, -max, max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = hoverBody();
        body["source"] = {{"file", "f.tsx"}, {"line", c.line}, {"column", c.column}};
        // Only x and width vary; y and height are fixed valid numbers, so they cannot influence
        // the outcome.
        body["rect"] = {{"x", c.x}, {"y", 0}, {"width", c.width}, {"height", 1}};
        const auto element = InspectorMessage::parseElementInfo(body);
        ASSERT_TRUE(element);
        ASSERT_TRUE(element->source);
        EXPECT_EQ(element->source->line, c.expectedLine);
        EXPECT_EQ(element->source->column, c.expectedColumn);
        // Exact comparison of doubles works here because a clamped value is the bound itself and
        // -15.5 has an exact binary form.
        EXPECT_EQ(element->rect.x, c.expectedX);
        EXPECT_EQ(element->rect.width, c.expectedWidth);
    }
}

TEST(InspectorMessage, TextsAreCappedBetweenCharacters) {
    const std::string e_acute = "\xC3\xA9";            // one UTF-16 unit
    const std::string smile = "\xF0\x9F\x98\x80";      // two UTF-16 units
    const auto cap = InspectorMessage::kMaxTextUnits;  // 100
    // The limits count UTF-16 units, not bytes: 150 two-byte letters are cut to 100, which is 200
    // bytes, and 80 emoji to 50. With a leading "a" 99 units remain, enough for 49 emoji; a 50th
    // would make 101, so the result stops at 99. In the broken text 0xFF and the unfinished 0xC3
    // each become one replacement character, and the z after them is kept.
    const struct {
        const char* name;
        const char* key;
        std::string sent;
        std::string expected;
    } cases[] = {
        {"short text whole", "text", "Hello", "Hello"},
        {"ascii cut", "text", std::string(500, 'a'), std::string(cap, 'a')},
        {"two-byte letters counted once", "text", repeated(e_acute, 150), repeated(e_acute, cap)},
        {"emoji counted twice", "text", repeated(smile, 80), repeated(smile, cap / 2)},
        {"emoji never halved", "text", "a" + repeated(smile, 80),
         "a" + repeated(smile, (cap - 1) / 2)},
        {"broken bytes replaced", "text", "a\xFF\xC3z", "a\xEF\xBF\xBD\xEF\xBF\xBDz"},
        {"tag name", "tagName", std::string(10'000, 't'),
         std::string(InspectorMessage::kMaxNameUnits, 't')},
        {"id", "id", std::string(10'000, 'i'), std::string(InspectorMessage::kMaxNameUnits, 'i')},
        {"component", "componentName", std::string(10'000, 'C'),
         std::string(InspectorMessage::kMaxNameUnits, 'C')},
        {"class name", "className", std::string(100'000, 'c'),
         std::string(InspectorMessage::kMaxClassNameUnits, 'c')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = hoverBody();
        body[c.key] = c.sent;
        const auto element = InspectorMessage::parseElementInfo(body);
        ASSERT_TRUE(element);
        // Picks the field that belongs to the key. The last branch takes any other key as
        // componentName, so a case with a new key needs its own branch. The optionals are
        // dereferenced unchecked, which holds because each case sends a string for its key.
        const std::string got = std::string(c.key) == "text"        ? *element->text
                                : std::string(c.key) == "tagName"   ? element->tagName
                                : std::string(c.key) == "id"        ? *element->elementId
                                : std::string(c.key) == "className" ? *element->className
                                                                    : *element->componentName;
        EXPECT_EQ(got, c.expected);
    }
}

TEST(InspectorMessage, SourceFileAndAttributesAreCapped) {
    auto body = hoverBody();
    // The file name is plain ASCII, so its size in bytes equals its number of units and can be
    // compared with the limit directly.
    body["source"] = {{"file", std::string(50'000, 'f')}, {"line", 1}};
    json attributes = json::object();
    // Counting from 1000 gives names of equal length, data-a1000 to data-a1499, so their sorted
    // order is also their numeric order.
    for (int i = 0; i < 500; ++i)
        attributes["data-a" + std::to_string(1000 + i)] = std::string(300, 'v');
    // This name sorts after the data-a names, and its value "x" would fail the exact size check
    // below if it were among the attributes kept.
    attributes[std::string(1000, 'n')] = "x";
    body["attributes"] = attributes;

    const auto element = InspectorMessage::parseElementInfo(body);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->source->file.size(), InspectorMessage::kMaxFileUnits);
    ASSERT_TRUE(element->attributes);
    EXPECT_EQ(element->attributes->size(), InspectorMessage::kMaxAttributes);
    for (const auto& [name, value] : *element->attributes) {
        EXPECT_LE(name.size(), InspectorMessage::kMaxNameUnits);
        // Each value was sent with 300 characters, so each one kept has to be cut to exactly the
        // limit.
        EXPECT_EQ(value.size(), InspectorMessage::kMaxTextUnits);
    }
}

TEST(InspectorMessage, JsonTextThatIsBrokenHugeOrOutOfRangeIsUnreadable) {
    // The padding alone fills kMaxBodyBytes, so the braces and keys around it push the text over
    // the limit. It is valid JSON with a known type, which leaves the size as the reason to refuse
    // it.
    const std::string tooLarge =
        R"({"type":"leave","pad":")" + std::string(InspectorMessage::kMaxBodyBytes, 'x') + R"("})";
    const std::string cases[] = {
        "",
        "{",
        "not json",
        "[]",
        R"("hover")",
        R"({"type":"hover","tagName":"a","rect":{"x":1e400}})",
        R"({"type":"hover","tagName":"\ud83d","rect":{}})",
        tooLarge,
    };
    for (const auto& text : cases) {
        // The message shows at most 80 characters, which keeps the oversized body out of the test
        // log.
        EXPECT_FALSE(InspectorMessage::parseJsonText(text)) << text.substr(0, 80);
    }

    // The raw strings join into one JSON text. Its explicit nulls for optional fields do not stop
    // the element from being read.
    const auto click = InspectorMessage::parseJsonText(std::string_view(
        R"({"type":"click","tagName":"a","rect":{"x":1,"y":2,"width":3,"height":4},)"
        R"("text":null,"className":null,"id":null,"componentName":null,"source":null,)"
        R"("attributes":{"href":"/about"}})"));
    ASSERT_TRUE(click);
    EXPECT_EQ(click->type, InspectorMessage::Type::click);
    ASSERT_TRUE(click->element);
    EXPECT_EQ(click->element->rect, (ElementInfo::Rect{1, 2, 3, 4}));
    const std::map<std::string, std::string> attributes = {{"href", "/about"}};
    // An empty optional is unequal to a map, so this also fails when no attributes were read.
    EXPECT_EQ(click->element->attributes, attributes);
}
