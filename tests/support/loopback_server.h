#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

typedef struct _GHashTable GHashTable;
typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace vantry::test {

// An HTTP server on 127.0.0.1, run by libsoup on the default main context (so it answers
// while a test runs the main loop). Each path answers with a fixed status and body, or is
// held: its requests wait until released. Other paths get 404. Every request is recorded.
class LoopbackServer {
  public:
    struct Answer {
        unsigned status = 200;
        std::string body{};
        bool chunked = false;  // no Content-Length, so a client cannot refuse it up front
        std::string contentType = "text/html; charset=utf-8";
        std::vector<std::pair<std::string, std::string>> headers{};
        bool hold = false;  // the request waits, unanswered, until release()
    };

    struct Request {
        std::string method;
        std::string path;
        std::string query;                           // as sent, without '?'
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body{};

        std::string header(const std::string& lowerCaseName) const;
    };

    // Port 0 lets the system choose.
    explicit LoopbackServer(int port = 0);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void serve(const std::string& path, Answer answer);
    int heldCount() const { return static_cast<int>(held_.size()); }
    // Answers every held request with 404, or with the answer given.
    void release();
    void release(const Answer& answer);

    // "http://127.0.0.1:<port>" followed by path.
    std::string url(const std::string& path = "") const;
    int port() const { return port_; }

    const std::vector<Request>& requests() const { return requests_; }
    std::vector<Request> requestsTo(const std::string& path) const;
    int requestCount(const std::string& path) const {
        return static_cast<int>(requestsTo(path).size());
    }
    void clearRequests() { requests_.clear(); }

  private:
    static void respond(SoupServerMessage* message, const Answer& answer);
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                       void* data);

    SoupServer* server_ = nullptr;
    int port_ = 0;
    std::map<std::string, Answer> answers_;
    std::vector<SoupServerMessage*> held_;
    std::vector<Request> requests_;
};

}  // namespace vantry::test
