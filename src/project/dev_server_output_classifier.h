#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantry {

// What a development server's output says about it, one chunk at a time. Chunks are judged
// as they arrive: a phrase or a line split across two chunks is not joined.
class DevServerOutputClassifier {
  public:
    // An error seen on standard error.
    struct Error {
        bool portConflict = false;  // the address was already in use
        std::string message;        // the sentence to show
    };

    // True when the chunk holds one of the phrases servers print once they are up
    // ("ready", "started", "local:", Vite's arrow ...), in any letter case.
    static bool indicatesReady(std::string_view chunk);

    // The error a standard-error chunk reports, if any. Chunks that mention HTTP statuses,
    // fetches or APIs are request noise from the running app and never count; an
    // address-in-use error becomes the port-conflict sentence for `port`; any other error
    // is the chunk's first line that holds the matched pattern, trimmed.
    static std::optional<Error> detectError(std::string_view chunk, std::int64_t port);

    // "Port 3000 is already in use"
    static std::string portConflictMessage(std::int64_t port);
};

}  // namespace vantry
