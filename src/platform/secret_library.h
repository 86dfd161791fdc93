#pragma once

#include <libsecret/secret.h>

#include "platform/late_library.h"

namespace vantry {

// The entry points of libsecret that the keyring store calls.
#define VANTRY_SECRET_ENTRY_POINTS(X)   \
    X(secret_attributes_build)          \
    X(secret_collection_for_alias_sync) \
    X(secret_item_create_sync)          \
    X(secret_item_delete_sync)          \
    X(secret_service_clear_sync)        \
    X(secret_service_get_sync)          \
    X(secret_service_lookup_sync)       \
    X(secret_service_search_sync)       \
    X(secret_value_get)                 \
    X(secret_value_new)                 \
    X(secret_value_unref)

// libsecret, loaded by the first keyring call rather than with the program. The keyring is
// read at start-up on its own background thread, so the loading happens there, beside the
// main thread's start-up instead of before it.
struct SecretLibrary {
    VANTRY_SECRET_ENTRY_POINTS(VANTRY_LATE_ENTRY_POINT)

    // The loaded library; loads it on the calling thread the first time.
    static const SecretLibrary& get();
};

}  // namespace vantry
