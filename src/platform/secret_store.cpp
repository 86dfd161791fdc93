/*
 * Reads, writes and deletes keyring items with blocking libsecret calls, reached through the
 * late-loaded function table. Each public operation first obtains the service from connect(),
 * which keeps it for later calls, then builds an attribute table from service and account that
 * selects the items. The small deleters and ErrorSlot take over what libsecret hands back, so
 * early returns need no cleanup. Storing goes in a fixed order: create or replace the item, then
 * search for others that match and delete them.
 */
#include "platform/secret_store.h"

#include <vector>

#include "platform/secret_library.h"

namespace vantry {

namespace {

const SecretLibrary& libsecret() { return SecretLibrary::get(); }

// Only "service" and "account" identify an item; lookups ignore the schema name so items
// written by other tools (secret-tool) match as well.
const SecretSchema credentialSchema = {
    "com.vantry.app.Credential",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
// secret_value_unref belongs to libsecret and so goes through the table, unlike the GLib
// functions, which are called directly.
struct ValueUnref {
    void operator()(SecretValue* value) const { libsecret().secret_value_unref(value); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

using CollectionPtr = std::unique_ptr<SecretCollection, ObjectUnref>;
using ItemPtr = std::unique_ptr<SecretItem, ObjectUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

// Owns a GError filled by a libsecret call and turns it into our error text, once.
class ErrorSlot {
  public:
    // A GError pointer must be null when it is passed to a call, so every call gets its own slot.
    GError** out() { return &error_; }
    explicit operator bool() const { return error_ != nullptr; }
    std::string message() const { return error_ ? error_->message : ""; }
    ~ErrorSlot() {
        if (error_) g_error_free(error_);
    }

  private:
    GError* error_ = nullptr;
};

// A null error means that the caller does not want the reason.
void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// The name and value pairs end with a null, without which the variadic call would read past its
// arguments.
AttributesPtr attributesFor(const std::string& service, const std::string& account) {
    return AttributesPtr(libsecret().secret_attributes_build(
        &credentialSchema, "service", service.c_str(), "account", account.c_str(), nullptr));
}

// Takes over both the list and the reference each node holds. A null list, meaning no matches,
// gives an empty vector.
std::vector<ItemPtr> takeItems(GList* list) {
    std::vector<ItemPtr> items;
    for (GList* node = list; node; node = node->next) {
        items.emplace_back(static_cast<SecretItem*>(node->data));
    }
    // Frees the nodes only; the items now belong to the vector.
    g_list_free(list);
    return items;
}

std::string objectPath(SecretItem* item) {
    return g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
}

}  // namespace

void SecretStore::ServiceUnref::operator()(SecretService* service) const {
    g_object_unref(service);
}

SecretStore::SecretStore() = default;
SecretStore::~SecretStore() = default;

// Returns a pointer that service_ still owns, so callers must not release it. A failure is not
// remembered: service_ stays empty and the next operation tries again.
SecretService* SecretStore::connect(std::string* error) {
    if (service_) return service_.get();
    ErrorSlot failure;
    SecretService* service =
        libsecret().secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, failure.out());
    // The fallback text covers a null result that came without a GError.
    if (!service) {
        setError(error, failure ? failure.message() : "the Secret Service is not available");
        return nullptr;
    }
    service_.reset(service);
    return service;
}

std::optional<std::string> SecretStore::lookup(const std::string& service,
                                               const std::string& account) {
    // A lookup has no way to report a reason, so a failed connection looks the same as a missing
    // item.
    SecretService* secretService = connect(nullptr);
    if (!secretService) return std::nullopt;
    auto attributes = attributesFor(service, account);
    ErrorSlot failure;
    ValuePtr value(libsecret().secret_service_lookup_sync(
        secretService, &credentialSchema, attributes.get(), nullptr, failure.out()));
    // Null stands for both no match and a failed call; failure is there to free the error, not to
    // tell them apart.
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = libsecret().secret_value_get(value.get(), &length);
    // The length is passed explicitly, so the check covers the whole value and does not depend on
    // a terminating zero.
    if (!bytes || !g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) {
        return std::nullopt;
    }
    return std::string(bytes, length);
}

bool SecretStore::store(const std::string& service, const std::string& account,
                        const std::string& label, const std::string& value, std::string* error) {
    SecretService* secretService = connect(error);
    if (!secretService) return false;

    ErrorSlot collectionFailure;
    CollectionPtr collection(libsecret().secret_collection_for_alias_sync(
        secretService, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr,
        collectionFailure.out()));
    // A missing default alias gives null without an error, which is why there is a text for that
    // case.
    if (!collection) {
        setError(error,
                 collectionFailure ? collectionFailure.message() : "there is no default keyring");
        return false;
    }

    auto attributes = attributesFor(service, account);
    ValuePtr secret(libsecret().secret_value_new(value.data(), static_cast<gssize>(value.size()),
                                                 "text/plain"));
    ErrorSlot createFailure;
    // REPLACE makes the service overwrite an item with equal attributes; without it each store
    // would add another item.
    ItemPtr created(libsecret().secret_item_create_sync(
        collection.get(), &credentialSchema, attributes.get(), label.c_str(), secret.get(),
        SECRET_ITEM_CREATE_REPLACE, nullptr, createFailure.out()));
    if (!created) {
        setError(error, createFailure ? createFailure.message() : "the item was not created");
        return false;
    }

    // Items of the same service and account with other attributes (another schema, another
    // tool) were not replaced; two answers to one lookup would be a coin toss.
    ErrorSlot searchFailure;
    // SECRET_SEARCH_ALL is needed because a search otherwise returns a single match, which could
    // be the new item itself. If the search fails, the list is empty and nothing is deleted.
    auto matches = takeItems(
        libsecret().secret_service_search_sync(secretService, &credentialSchema, attributes.get(),
                                               SECRET_SEARCH_ALL, nullptr, searchFailure.out()));
    // The search makes its own proxy objects, so the new item is recognised by its D-Bus path and
    // not by its pointer.
    const std::string keep = objectPath(created.get());
    for (auto& item : matches) {
        if (objectPath(item.get()) == keep) continue;
        // The value is already stored, so a failed deletion does not change the result.
        ErrorSlot ignored;
        libsecret().secret_item_delete_sync(item.get(), nullptr, ignored.out());
    }
    return true;
}

bool SecretStore::remove(const std::string& service, const std::string& account,
                         std::string* error) {
    SecretService* secretService = connect(error);
    if (!secretService) return false;
    auto attributes = attributesFor(service, account);
    ErrorSlot failure;
    // False covers both nothing to remove and a failure; error is written only for the failure.
    gboolean removed = libsecret().secret_service_clear_sync(
        secretService, &credentialSchema, attributes.get(), nullptr, failure.out());
    if (failure) setError(error, failure.message());
    return removed;
}

}  // namespace vantry
