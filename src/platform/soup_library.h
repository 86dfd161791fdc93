#pragma once

#include <libsoup/soup.h>

#include <functional>

#include "platform/late_library.h"

namespace vantry {

// The entry points of libsoup that the program calls: the HTTP client, and the preview's
// response headers and cookies.
#define VANTRY_SOUP_ENTRY_POINTS(X)             \
    X(soup_cookie_free)                         \
    X(soup_cookie_get_name)                     \
    X(soup_message_get_reason_phrase)           \
    X(soup_message_get_request_headers)         \
    X(soup_message_get_response_headers)        \
    X(soup_message_get_status)                  \
    X(soup_message_headers_get_content_length)  \
    X(soup_message_headers_get_encoding)        \
    X(soup_message_headers_iter_init)           \
    X(soup_message_headers_iter_next)           \
    X(soup_message_headers_replace)             \
    X(soup_message_new_from_uri)                \
    X(soup_message_set_request_body_from_bytes) \
    X(soup_session_abort)                       \
    X(soup_session_error_quark)                 \
    X(soup_session_new_with_options)            \
    X(soup_session_send_async)                  \
    X(soup_session_send_finish)

// libsoup, loaded at the first HTTP request (or with WebKitGTK, which uses it too) rather
// than with the program: the first window needs none of it or of its dozen libraries.
struct SoupLibrary {
    VANTRY_SOUP_ENTRY_POINTS(VANTRY_LATE_ENTRY_POINT)

    // The loaded library; loads it on the calling thread the first time.
    static const SoupLibrary& get();
    static bool isLoaded();
    // Runs `then` on the main queue once the library is loaded: loaded on a pool thread
    // first when it is not yet, so the main thread never waits for the loader. Any thread.
    static void whenLoaded(std::function<void()> then);
};

}  // namespace vantry
