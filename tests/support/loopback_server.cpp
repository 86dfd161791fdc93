#include "loopback_server.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <algorithm>

namespace vantry::test {

std::string LoopbackServer::Request::header(const std::string& lowerCaseName) const {
    const auto found = headers.find(lowerCaseName);
    return found == headers.end() ? std::string() : found->second;
}

LoopbackServer::LoopbackServer(int port) {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, handle, this, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, static_cast<guint>(port), SOUP_SERVER_LISTEN_IPV4_ONLY,
                                  &error)) {
        ADD_FAILURE() << "listen: " << error->message;
        g_error_free(error);
        return;
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

LoopbackServer::~LoopbackServer() {
    release();
    soup_server_disconnect(server_);
    g_object_unref(server_);
}

void LoopbackServer::serve(const std::string& path, Answer answer) {
    answers_[path] = std::move(answer);
}

void LoopbackServer::release() {
    for (SoupServerMessage* message : held_) {
        soup_server_message_set_status(message, 404, nullptr);
        soup_server_message_unpause(message);
        g_object_unref(message);
    }
    held_.clear();
}

void LoopbackServer::release(const Answer& answer) {
    for (SoupServerMessage* message : held_) {
        respond(message, answer);
        soup_server_message_unpause(message);
        g_object_unref(message);
    }
    held_.clear();
}

std::string LoopbackServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<LoopbackServer::Request> LoopbackServer::requestsTo(const std::string& path) const {
    std::vector<Request> found;
    std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(found),
                 [&](const Request& request) { return request.path == path; });
    return found;
}

void LoopbackServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                            void* data) {
    auto& self = *static_cast<LoopbackServer*>(data);

    Request request;
    request.method = soup_server_message_get_method(message);
    request.path = path;
    if (const char* query = g_uri_get_query(soup_server_message_get_uri(message))) {
        request.query = query;
    }
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        gchar* lower = g_ascii_strdown(name, -1);
        request.headers[lower] = value;
        g_free(lower);
    }
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (body && body->data) request.body.assign(body->data, static_cast<size_t>(body->length));
    self.requests_.push_back(std::move(request));

    const auto found = self.answers_.find(path);
    if (found == self.answers_.end()) {
        soup_server_message_set_status(message, 404, nullptr);
        soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, "missing", 7);
        return;
    }
    const Answer& answer = found->second;
    if (answer.hold) {
        self.held_.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
        soup_server_message_pause(message);
        return;
    }
    respond(message, answer);
}

void LoopbackServer::respond(SoupServerMessage* message, const Answer& answer) {
    soup_server_message_set_status(message, answer.status, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : answer.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    if (answer.chunked) soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_server_message_set_response(message, answer.contentType.c_str(), SOUP_MEMORY_COPY,
                                     answer.body.data(), answer.body.size());
    // A chunked body is only finished by its terminating chunk.
    if (answer.chunked) soup_message_body_complete(soup_server_message_get_response_body(message));
}

}  // namespace vantry::test
