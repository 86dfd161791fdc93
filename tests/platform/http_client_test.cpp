// The asynchronous HTTP client against a loopback server: the whole-exchange time limit,
// addresses it refuses, and a body over the limit.
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include "loopback_server.h"
#include "test_support.h"

using namespace vantry;
using Failure = HttpResponse::Failure;

namespace {

// Makes the asynchronous call wait for its answer by running the main loop until the callback has
// stored one. After 30 seconds without one it records a test failure and returns an empty
// optional, so callers assert on the result before reading it.
std::optional<HttpResponse> send(HttpClient& client, HttpRequest request) {
    std::optional<HttpResponse> answer;
    client.send(std::move(request), [&](HttpResponse response) { answer = std::move(response); });
    EXPECT_TRUE(
        test::runMainLoopUntil([&] { return answer.has_value(); }, std::chrono::seconds(30)));
    return answer;
}

}  // namespace

TEST(HttpClient, AnExchangeThatOutlivesItsTimeLimitFails) {
    test::LoopbackServer server;
    server.serve("/silent", {.hold = true});
    HttpClient client(HttpClient::defaultUserAgent());
    HttpRequest request;
    request.url = server.url("/silent");
    // Far below the 30 seconds that send waits, so the client's own limit is what ends the
    // exchange.
    request.timeout = std::chrono::seconds(1);
    const auto answer = send(client, request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->failure, Failure::transport);
    EXPECT_EQ(answer->errorMessage, "The request timed out.");
    EXPECT_EQ(server.heldCount(), 1) << "the request did reach the server";
}

TEST(HttpClient, RefusesWhatIsNotAWebAddressAndBodiesOverTheLimit) {
    HttpClient client(HttpClient::defaultUserAgent());
    for (const char* url :
         {"", "file:///etc/passwd", "ftp://example.org/x", "http://", "nonsense"}) {
        SCOPED_TRACE(url);
        HttpRequest request;
        request.url = url;
        // A refused address still comes back through the callback as a response, not as an error
        // from the call itself.
        const auto answer = send(client, request);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->failure, Failure::invalidUrl);
    }

    test::LoopbackServer server;
    server.serve("/big", {200, std::string(2000, 'x')});
    server.serve("/big-chunked", {200, std::string(2000, 'x'), true});
    server.serve("/fits", {200, std::string(1000, 'x'), true});
    for (const char* path : {"/big", "/big-chunked", "/fits"}) {
        SCOPED_TRACE(path);
        HttpRequest request;
        request.url = server.url(path);
        // The limit is inclusive: the body of exactly 1000 bytes passes and those of 2000 fail.
        request.maxBodyBytes = 1000;
        const auto answer = send(client, request);
        ASSERT_TRUE(answer);
        const bool fits = std::string(path) == "/fits";
        EXPECT_EQ(answer->failure, fits ? Failure::none : Failure::tooLarge);
        // A body over the limit is dropped whole rather than cut to 1000 bytes, while the status
        // is still reported.
        EXPECT_EQ(answer->body.size(), fits ? 1000u : 0u);
        EXPECT_EQ(answer->status, 200u);
    }
}
