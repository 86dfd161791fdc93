#include "agent/line_framer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vantry;
using testing::ElementsAreArray;

namespace {

// One read and the lines it must complete.
struct Read {
    std::string bytes;
    std::vector<std::string> lines;
};

struct FramingCase {
    const char* name;
    std::vector<Read> reads;
    // What the end of the stream yields; unset when the stream stays open.
    std::optional<std::optional<std::string>> atEnd;
    std::string pendingAfter = {};  // bytes left waiting when the stream stays open
};

const std::vector<FramingCase> kCases = {
    {"one message in one read", {{"{\"type\":\"status\"}\n", {"{\"type\":\"status\"}"}}}, {}},
    {"two messages in one read", {{"{\"a\":1}\n{\"b\":2}\n", {"{\"a\":1}", "{\"b\":2}"}}}, {}},
    {"one message in two reads", {{"{\"type\":", {}}, {"\"x\"}\n", {"{\"type\":\"x\"}"}}}, {}},
    {"split inside a two-byte character",
     {{"{\"c\":\"caf\xC3", {}}, {"\xA9\"}\n", {"{\"c\":\"caf\xC3\xA9\"}"}}},
     {}},
    {"a four-byte character over three reads",
     {{"\"\xF0\x9F", {}}, {"\x8E", {}}, {"\x89\"\n", {"\"\xF0\x9F\x8E\x89\""}}},
     {}},
    {"reads of only line feeds", {{"\n", {}}, {"\n\n\n", {}}}, {}},
    {"empty lines between messages are skipped", {{"\nA\n\n\nB\n\n", {"A", "B"}}}, {}},
    {"two messages and half of a third",
     {{"A\nB\n{\"half", {"A", "B"}}, {"\":1}\n", {"{\"half\":1}"}}},
     {}},
    {"an unfinished tail waits while the stream is open", {{"A\n{\"ty", {"A"}}}, {}, "{\"ty"},
    {"a last line without a line feed is read at the end",
     {{"A\n{\"last\":1}", {"A"}}},
     std::optional<std::string>("{\"last\":1}")},
    {"nothing left at the end", {{"A\n", {"A"}}}, std::optional<std::string>()},
    {"a carriage return stays part of its line", {{"A\r\n", {"A\r"}}}, {}},
};

class LineFramerTest : public testing::TestWithParam<FramingCase> {};

TEST_P(LineFramerTest, CutsLinesAtLineFeedsAcrossReads) {
    const FramingCase& c = GetParam();
    LineFramer framer;
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
        EXPECT_THAT(framer.append(c.reads[i].bytes), ElementsAreArray(c.reads[i].lines))
            << "read " << i;
    }
    if (c.atEnd) {
        EXPECT_EQ(framer.finish(), *c.atEnd);
        EXPECT_EQ(framer.finish(), std::nullopt) << "the end yields its line once";
    } else {
        EXPECT_EQ(framer.pending(), c.pendingAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineFramerTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FramingCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
