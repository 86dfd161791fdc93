#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _GCancellable GCancellable;

namespace vantry {

// One HTTP request: what HttpClient sends.
struct HttpRequest {
    std::string method = "GET";
    std::string url;  // an absolute http or https address, query included
    std::vector<std::pair<std::string, std::string>> headers;
    // A request body and its media type (sent as Content-Type); none for no body.
    std::optional<std::string> body;
    std::string contentType;
    // The whole exchange, connection to last byte, must fit in this time.
    std::chrono::seconds timeout{60};
    // An answer body longer than this is refused rather than read into memory.
    std::size_t maxBodyBytes = 8 * 1024 * 1024;
};

// What came back. failure tells which step went wrong; the other fields hold what was
// received up to then.
struct HttpResponse {
    enum class Failure {
        none,
        invalidUrl,  // the address is not an http or https URL
        transport,   // no answer: no connection, refused, reset, TLS, time limit
        bodyRead,    // the answer's head came, its body broke off
        tooLarge,    // the body is longer than the request allows
    };

    Failure failure = Failure::none;
    std::string errorMessage;  // a failure's reason, readable
    unsigned status = 0;       // the HTTP status, 0 when no answer came
    std::string reasonPhrase;
    std::string body;  // the whole body (empty when there was none)

    bool ok() const { return failure == Failure::none; }
};

// Asynchronous HTTP over libsoup on the default main context: nothing blocks the main
// thread, and every answer reaches its callback later on the main queue (also one known at
// once). Destroying the client cancels the requests still in flight; their callbacks never
// run. Main thread only.
class HttpClient {
  public:
    using Done = std::function<void(HttpResponse)>;

    // userAgent is sent with every request (some servers, GitHub's API among them, refuse
    // requests without one).
    explicit HttpClient(std::string userAgent);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void send(HttpRequest request, Done done);

    // "Vantry/<version>".
    static std::string defaultUserAgent();

    // True for an absolute http or https address with a host: the only kind fetched, or
    // handed to a browser.
    static bool isWebAddress(const std::string& url);

  private:
    std::string userAgent_;
    // Cancelled when the client goes; every request in flight holds a reference.
    std::shared_ptr<GCancellable> lifetime_;
};

}  // namespace vantry
