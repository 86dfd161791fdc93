#pragma once

#include <cstdint>

namespace vantry {

// Whether something accepts TCP connections on 127.0.0.1 at this port. Blocks for one
// connect to the local machine, which answers at once; call it off the main thread.
// A number outside 0...65535 is never open.
bool isPortOpen(std::int64_t port);

}  // namespace vantry
