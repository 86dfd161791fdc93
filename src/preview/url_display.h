#pragma once

#include <string>
#include <string_view>

namespace vantry {

// The address bar's short form of an address: a local development address (host exactly
// "localhost" or "127.0.0.1") reads "localhost", then ":" and the port when one is given,
// then the path ("/" when empty); scheme, user information, query and fragment are
// dropped. The path is kept as written (escapes and a trailing slash stay), so submitting
// the short form unchanged loads the same page. Every other text is returned unchanged.
std::string displayURL(std::string_view address);

}  // namespace vantry
