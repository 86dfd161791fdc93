/*
 * Feeds fixed pieces of development server output to the two static checks of
 * DevServerOutputClassifier and compares the answers with two tables. indicatesReady answers yes
 * or no for a chunk. detectError takes a standard error chunk and the server's port, and gives
 * either nothing or a message with a port conflict flag. No process is started and the rows share
 * no state, so they can run in any order.
 */
#include "project/dev_server_output_classifier.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace vantry;

namespace {

struct ReadinessCase {
    const char* chunk;
    bool ready;
};

class Readiness : public testing::TestWithParam<ReadinessCase> {};

TEST_P(Readiness, PhraseInAnyCaseMarksReady) {
    // The chunk is added to the failure text because this suite has no name function: GoogleTest
    // only numbers its rows, and a number alone does not tell which text failed.
    EXPECT_EQ(DevServerOutputClassifier::indicatesReady(GetParam().chunk), GetParam().ready)
        << GetParam().chunk;
}

// The false rows show how strict the match is: "Server Running at" counts while "Server is
// running" does not, as the two words must stand next to each other. A new phrase needs a true row
// and a near miss beside it.
INSTANTIATE_TEST_SUITE_P(
    Phrases, Readiness,
    testing::Values(ReadinessCase{"ready - started server on 0.0.0.0:3000", true},
                    ReadinessCase{"  VITE v5.4.11  READY in 312 ms\n", true},
                    ReadinessCase{"Server started on port 4000", true},
                    ReadinessCase{"  Local:   http://localhost:5173/", true},
                    ReadinessCase{"Listening on http://localhost:8080", true},
                    ReadinessCase{"Compiled successfully!", true},
                    ReadinessCase{"Server Running at http://127.0.0.1:3000", true},
                    // Vite's start-up line: the arrow alone is enough.
                    ReadinessCase{"  \u279C  Local:   http://localhost:5173/", true},
                    ReadinessCase{"\u279C", true},
                    // "already" holds "ready": the address-in-use error reads as ready too.
                    ReadinessCase{"Error: listen EADDRINUSE: address already in use :::3000", true},
                    ReadinessCase{"", false},
                    ReadinessCase{"> vite\n\nbuilding for development...", false},
                    ReadinessCase{"compiling...", false},
                    ReadinessCase{"localhost", false},  // without the colon
                    ReadinessCase{"Server is running", false},
                    // Only Vite's arrow counts, not a look-alike.
                    ReadinessCase{"\u2794  Local   http://127.0.0.1", false}));

// One row of the error table. message decides which checks apply: without it the chunk must give
// no error and portConflict is not looked at, with it both fields must match exactly.
struct ErrorCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::string chunk;
    // Shows up in the expected message only for an address in use, where it comes from this number
    // and not from the chunk: the 4100 of AddressInUseWordingOnly appears nowhere in its text.
    long long port;
    std::optional<std::string> message;  // none: not an error
    bool portConflict;
};

class ErrorDetection : public testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorDetection, ClassifiesStandardErrorChunk) {
    const ErrorCase& c = GetParam();
    const auto error = DevServerOutputClassifier::detectError(c.chunk, c.port);
    if (!c.message) {
        // The streamed part is evaluated only when the expectation fails, that is when error holds
        // a value, so error->message is not read from an empty result.
        EXPECT_FALSE(error) << "got: " << error->message;
        return;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, *c.message);
    EXPECT_EQ(error->portConflict, c.portConflict);
}

// The rows pin down which line becomes the message and what hides it. In LineTrimmed the pattern
// sits on the third line, so "[vite] x" is dropped and the tab, spaces and \r around the
// SyntaxError text are cut. Request noise is looked for in the whole chunk, even inside words:
// "rapid" holds "api", which hides that SyntaxError. The function at the end names each test after
// its row.
INSTANTIATE_TEST_SUITE_P(
    Chunks, ErrorDetection,
    testing::Values(
        ErrorCase{"AddressInUse", "Error: listen EADDRINUSE: address already in use :::3000\n",
                  3000, "Port 3000 is already in use", true},
        // Another error pattern matched first, but the chunk still names the address in use.
        ErrorCase{"AddressInUseWordingOnly",
                  "Error: Cannot find module 'x'\naddress already in use", 4100,
                  "Port 4100 is already in use", true},
        // Without a matched pattern the address-in-use wording alone is no error.
        ErrorCase{"AddressInUseWithoutPattern", "address already in use", 3000, std::nullopt,
                  false},
        // On port 5000 the message holds "500" and is request noise.
        ErrorCase{"AddressInUseOnPort5000",
                  "Error: listen EADDRINUSE: address already in use :::5000", 5000, std::nullopt,
                  false},
        // The first pattern in list order wins, and its first line is taken.
        ErrorCase{"FailedToCompileFirst",
                  "Failed to compile.\n./src/App.js\nSyntaxError: Unexpected token (3:4)\n", 3000,
                  "Failed to compile.", false},
        ErrorCase{"LineTrimmed", "\n   [vite] x\r\n  \tSyntaxError: Unexpected token '}'  \r\n",
                  5173, "SyntaxError: Unexpected token '}'", false},
        ErrorCase{"FirstLineHoldingPattern", "TypeError: a\nmore\nTypeError: b", 3000,
                  "TypeError: a", false},
        ErrorCase{"PatternInMixedCase", "Uncaught ReferenceError: foo is not defined", 3000,
                  "Uncaught ReferenceError: foo is not defined", false},
        ErrorCase{"CannotFindModule", "Error: Cannot find module 'express'\nRequire stack:", 3000,
                  "Error: Cannot find module 'express'", false},
        ErrorCase{"Enoent", "Error: ENOENT: no such file or directory, open 'x.json'", 3000,
                  "Error: ENOENT: no such file or directory, open 'x.json'", false},
        ErrorCase{"BuildFailed", "error during build:\nBuild failed with 2 errors", 3000,
                  "Build failed with 2 errors", false},
        ErrorCase{"ParsingError", "Parsing error: Missing semicolon.", 3000,
                  "Parsing error: Missing semicolon.", false},
        ErrorCase{"UnhandledRuntimeError", "Unhandled Runtime Error\nError: boom", 3000,
                  "Unhandled Runtime Error", false},
        // "typeerror" counts only with its colon.
        ErrorCase{"TypeErrorWithoutColon", "a TypeError happened", 3000, std::nullopt, false},
        // A missing module is shown although it reads "not found".
        ErrorCase{"ModuleNotFound",
                  "Module not found: Error: Can't resolve './Header' in '/src/components'", 3000,
                  "Module not found: Error: Can't resolve './Header' in '/src/components'", false},
        // ... but other request noise in the same chunk still hides it.
        ErrorCase{"ModuleNotFoundWithNoise", "Module not found\nGET /x 404", 3000, std::nullopt,
                  false},
        ErrorCase{"NotFoundStillIgnored", "SyntaxError: x\nGET /logo.png not found", 3000,
                  std::nullopt, false},
        // Request noise is ignored even when it names an error pattern.
        ErrorCase{"Api404", "GET /api/users 404", 3000, std::nullopt, false},
        ErrorCase{"Api404WithTypeError", "TypeError: x\nGET /api/users 404", 3000, std::nullopt,
                  false},
        ErrorCase{"ApiInsideAWord", "SyntaxError: rapid fire", 3000, std::nullopt, false},
        ErrorCase{"Fetch", "TypeError: Failed to fetch", 3000, std::nullopt, false},
        ErrorCase{"Unauthorized", "ReferenceError: Unauthorized", 3000, std::nullopt, false},
        ErrorCase{"GraphQL", "SyntaxError in GraphQL query", 3000, std::nullopt, false},
        ErrorCase{"NetworkError", "TypeError: Network Error", 3000, std::nullopt, false},
        ErrorCase{"LoadFailed", "TypeError: Load failed", 3000, std::nullopt, false},
        ErrorCase{"PlainWarning", "(node:123) Warning: something deprecated", 3000, std::nullopt,
                  false},
        ErrorCase{"Empty", "", 3000, std::nullopt, false}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

}  // namespace
