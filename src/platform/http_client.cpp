/*
 * Sends HTTP and HTTPS requests through libsoup and hands the response back on the main queue.
 * HttpClient::send packs a request into one heap-allocated Exchange, whose ownership passes as a
 * raw pointer into each asynchronous call and is taken back in its callback. After the headers,
 * readMore and onBodyRead alternate until an empty chunk, an error or the size limit ends the
 * exchange. The time limit and the client's destruction both stop a request through its own
 * cancellable, and the timedOut flag tells them apart.
 */
#include "platform/http_client.h"

#include <gio/gio.h>

#include "build_settings.h"
#include "platform/glib_owners.h"
#include "platform/main_queue.h"
#include "platform/soup_library.h"

namespace vantry {

namespace {

// Also bounds the overshoot past maxBodyBytes, which is checked after each chunk: with a limit of
// 100000, a first chunk of 65536 passes and a second full one, making 131072, is refused.
constexpr gsize readChunkBytes = 64 * 1024;
constexpr const char* timedOutMessage = "The request timed out.";
constexpr const char* tooLargeMessage = "The answer is too large.";

using Failure = HttpResponse::Failure;

const SoupLibrary& soup() { return SoupLibrary::get(); }

bool isWebScheme(const char* scheme) {
    return scheme &&
           (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
}

// Everything one request owns. It travels through libsoup's callbacks as their user data,
// each callback taking it back into a unique_ptr.
struct Exchange {
    std::shared_ptr<GCancellable> lifetime;  // the client's
    HttpClient::Done done;
    std::size_t maxBodyBytes = 0;
    GObjectPtr<SoupSession> session;
    GObjectPtr<SoupMessage> message;
    GObjectPtr<GCancellable> cancellable;  // this request's: time limit and client gone
    // Zero while nothing is connected, and also when the client was already cancelled at
    // connection time: GLib then runs the handler at once and returns 0.
    gulong lifetimeHandler = 0;
    // Holds a reference of its own besides the main context's, so the pointer stays valid after
    // the timer has fired.
    GSource* deadline = nullptr;
    bool timedOut = false;
    GObjectPtr<GInputStream> body;
    HttpResponse response;

    // The lifetime handler was given a bare pointer to this request's cancellable, so it must be
    // disconnected before the members are released. An exchange refused for its URL has neither
    // handler nor session.
    ~Exchange() {
        stopDeadline();
        if (lifetimeHandler) g_cancellable_disconnect(lifetime.get(), lifetimeHandler);
        // The session is ours alone: dropping its connection keeps the body stream's close
        // from reading the rest of an answer we stopped reading.
        if (session) soup().soup_session_abort(session.get());
    }

    // Runs more than once per exchange, from finish and again from the destructor; clearing the
    // pointer makes the later calls do nothing.
    void stopDeadline() {
        if (!deadline) return;
        g_source_destroy(deadline);
        g_source_unref(deadline);
        deadline = nullptr;
    }

    bool clientGone() const { return g_cancellable_is_cancelled(lifetime.get()); }
};

// Hands the response to the main queue, where it reaches done only while the client is
// still there; the exchange itself is torn down from the main queue too, outside
// libsoup's own callback.
void finish(std::unique_ptr<Exchange> exchange) {
    exchange->stopDeadline();
    // The shared lifetime keeps the cancellable valid after the client is destroyed, so the check
    // still works when the task runs later.
    MainQueue::post([lifetime = exchange->lifetime, done = std::move(exchange->done),
                     response = std::move(exchange->response)]() mutable {
        if (g_cancellable_is_cancelled(lifetime.get()) || !done) return;
        done(std::move(response));
    });
    // The lambda has no work to do: the exchange is destroyed along with the closure that owns it.
    MainQueue::post([owned = std::shared_ptr<Exchange>(std::move(exchange))] {});
}

// Whatever was already stored in the response stays: a body that breaks off after a 200 is
// delivered with status 200 and a failure, so the status alone does not mean success.
void fail(std::unique_ptr<Exchange> exchange, Failure failure, std::string message) {
    exchange->response.failure = failure;
    exchange->response.errorMessage = std::move(message);
    finish(std::move(exchange));
}

// A failed step: the client going away drops the request without an answer, the time
// limit and everything else report the failure.
void failStep(std::unique_ptr<Exchange> exchange, Failure failure, const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        if (!exchange->timedOut) {
            exchange->stopDeadline();
            MainQueue::post([owned = std::shared_ptr<Exchange>(std::move(exchange))] {});
            return;
        }
        return fail(std::move(exchange), failure, timedOutMessage);
    }
    // The session's own "timeout" option reports a stalled connection with this code, without the
    // deadline having fired.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        return fail(std::move(exchange), failure, timedOutMessage);
    }
    fail(std::move(exchange), failure, error ? error->message : "unknown error");
}

void readMore(std::unique_ptr<Exchange> exchange);

void onBodyRead(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(data));
    GError* rawError = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &rawError);
    GErrorPtr error(rawError);
    // Null means an error, while the end of the stream comes as an empty GBytes. Chunks received
    // before the error stay in the body.
    if (!bytes) return failStep(std::move(exchange), Failure::bodyRead, error.get());

    gsize size = 0;
    const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (size > 0) exchange->response.body.append(chunk, size);
    g_bytes_unref(bytes);

    // A body of exactly maxBodyBytes is accepted; one byte more discards all of it.
    if (exchange->response.body.size() > exchange->maxBodyBytes) {
        exchange->response.body.clear();
        return fail(std::move(exchange), Failure::tooLarge, tooLargeMessage);
    }
    if (size > 0) return readMore(std::move(exchange));
    finish(std::move(exchange));
}

void readMore(std::unique_ptr<Exchange> exchange) {
    // Both pointers are read before release() empties the unique_ptr, since the evaluation order
    // of call arguments is not fixed.
    GInputStream* body = exchange->body.get();
    GCancellable* cancellable = exchange->cancellable.get();
    g_input_stream_read_bytes_async(body, readChunkBytes, G_PRIORITY_DEFAULT, cancellable,
                                    onBodyRead, exchange.release());
}

void onResponse(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(data));
    GError* rawError = nullptr;
    GInputStream* body =
        soup().soup_session_send_finish(reinterpret_cast<SoupSession*>(source), result, &rawError);
    GErrorPtr error(rawError);
    if (!body) return failStep(std::move(exchange), Failure::transport, error.get());
    exchange->body.reset(body);

    SoupMessage* message = exchange->message.get();
    exchange->response.status = soup().soup_message_get_status(message);
    if (const char* phrase = soup().soup_message_get_reason_phrase(message)) {
        exchange->response.reasonPhrase = phrase;
    }
    SoupMessageHeaders* headers = soup().soup_message_get_response_headers(message);
    // Refuses a declared length over the limit before reading any body. A chunked answer declares
    // none and is caught by the count in onBodyRead.
    if (soup().soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        soup().soup_message_headers_get_content_length(headers) >
            static_cast<goffset>(exchange->maxBodyBytes)) {
        return fail(std::move(exchange), Failure::tooLarge, tooLargeMessage);
    }
    readMore(std::move(exchange));
}

// Borrows the exchange without owning it. The flag is set before cancelling so that failStep,
// reached through the pending operation's callback, sees a timeout and not a departed client.
gboolean onDeadline(gpointer data) {
    auto* exchange = static_cast<Exchange*>(data);
    exchange->timedOut = true;
    g_cancellable_cancel(exchange->cancellable.get());
    return G_SOURCE_REMOVE;
}

void cancelRequest(GCancellable*, gpointer cancellable) {
    g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
}

}  // namespace

HttpClient::HttpClient(std::string userAgent)
    : userAgent_(std::move(userAgent)),
      lifetime_(g_cancellable_new(),
                [](GCancellable* cancellable) { g_object_unref(cancellable); }) {}

// Does not wait for running requests: each holds its own share of lifetime_, gets cancelled
// through cancelRequest and ends without calling done.
HttpClient::~HttpClient() { g_cancellable_cancel(lifetime_.get()); }

std::string HttpClient::defaultUserAgent() { return std::string("Vantry/") + build::version; }

bool HttpClient::isWebAddress(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return false;
    const char* host = g_uri_get_host(uri);
    const bool web = isWebScheme(g_uri_get_scheme(uri)) && host && *host;
    g_uri_unref(uri);
    return web;
}

void HttpClient::send(HttpRequest request, Done done) {
    if (!SoupLibrary::isLoaded()) {
        // The first request waits for libsoup, loaded off the main thread.
        SoupLibrary::whenLoaded([this, lifetime = lifetime_, request = std::move(request),
                                 done = std::move(done)]() mutable {
            // The captured this may dangle by now, so lifetime is checked before it is used; if
            // the client is gone, the request is dropped unanswered.
            if (!g_cancellable_is_cancelled(lifetime.get()))
                send(std::move(request), std::move(done));
        });
        return;
    }
    auto exchange = std::make_unique<Exchange>();
    exchange->lifetime = lifetime_;
    exchange->done = std::move(done);
    exchange->maxBodyBytes = request.maxBodyBytes;

    GUri* uri =
        g_uri_parse(request.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    const bool web =
        uri && isWebScheme(g_uri_get_scheme(uri)) && g_uri_get_host(uri) && *g_uri_get_host(uri);
    if (web) exchange->message.reset(soup().soup_message_new_from_uri(request.method.c_str(), uri));
    if (uri) g_uri_unref(uri);
    // Covers an address that does not parse, another scheme and a missing host alike. The failure
    // goes through the main queue, so done is not called from inside send.
    if (!exchange->message) {
        return fail(std::move(exchange), Failure::invalidUrl, "unsupported URL");
    }

    SoupMessage* message = exchange->message.get();
    SoupMessageHeaders* headers = soup().soup_message_get_request_headers(message);
    // Replacing means that a name given twice keeps its last value.
    for (const auto& [name, value] : request.headers) {
        soup().soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    if (request.body) {
        GBytes* bytes = g_bytes_new(request.body->data(), request.body->size());
        soup().soup_message_set_request_body_from_bytes(
            message, request.contentType.empty() ? nullptr : request.contentType.c_str(), bytes);
        g_bytes_unref(bytes);
    }

    // The same number sets two limits: the session's covers inactivity on the connection, the
    // deadline the whole exchange. With 30 seconds, a server sending a byte every 10 never trips
    // the first but is cut off by the second.
    const auto seconds = static_cast<guint>(request.timeout.count());
    exchange->session.reset(soup().soup_session_new_with_options("timeout", seconds, "user-agent",
                                                                 userAgent_.c_str(), nullptr));
    exchange->cancellable.reset(g_cancellable_new());
    exchange->lifetimeHandler = g_cancellable_connect(lifetime_.get(), G_CALLBACK(cancelRequest),
                                                      exchange->cancellable.get(), nullptr);
    exchange->deadline = g_timeout_source_new_seconds(seconds);
    g_source_set_callback(exchange->deadline, onDeadline, exchange.get(), nullptr);
    // libsoup calls back on this same thread-default context, so onDeadline does not run
    // concurrently with onResponse or onBodyRead and timedOut needs no lock.
    g_source_attach(exchange->deadline, g_main_context_get_thread_default());

    SoupSession* session = exchange->session.get();
    GCancellable* cancellable = exchange->cancellable.get();
    soup().soup_session_send_async(session, message, G_PRIORITY_DEFAULT, cancellable, onResponse,
                                   exchange.release());
}

}  // namespace vantry
