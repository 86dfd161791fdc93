/*
 * Writes a whole buffer to a descriptor; on failure errno is left from write(), and part of the
 * text may already be written.
 */
#include "platform/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace vantry {

bool writeAllToFd(int fd, std::string_view text) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace vantry
