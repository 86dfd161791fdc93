/*
 * Resolves the libsecret table once, in a function-local static whose initialisation concurrent
 * first callers wait for.
 */
#include "platform/secret_library.h"

namespace vantry {

const SecretLibrary& SecretLibrary::get() {
    static const SecretLibrary library =
        VANTRY_LOAD_LATE_LIBRARY(SecretLibrary, VANTRY_SECRET_LIBRARY, VANTRY_SECRET_ENTRY_POINTS);
    return library;
}

}  // namespace vantry
