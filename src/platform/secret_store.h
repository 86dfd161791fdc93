#pragma once

#include <memory>
#include <optional>
#include <string>

typedef struct _SecretService SecretService;

namespace vantry {

// The Secret Service (the desktop keyring) through libsecret. Items are found by the two
// attributes "service" and "account" alone, whichever program stored them, so
// `secret-tool lookup service S account A` sees the same items. Calls are synchronous and
// can block: the service may ask the user to unlock the keyring.
class SecretStore {
  public:
    SecretStore();
    ~SecretStore();
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // The item's value; none when there is no item, it cannot be read, or its bytes are not
    // UTF-8 text.
    std::optional<std::string> lookup(const std::string& service, const std::string& account);

    // Stores value in the default keyring. An item with the same attributes is replaced in
    // place (never removed first, so a failed store leaves the old item), and any other item
    // of the same service and account is removed afterwards, leaving exactly one. On failure
    // returns false with the reason in error.
    bool store(const std::string& service, const std::string& account, const std::string& label,
               const std::string& value, std::string* error = nullptr);

    // Removes every item of the service and account. Returns whether one was removed.
    bool remove(const std::string& service, const std::string& account,
                std::string* error = nullptr);

  private:
    struct ServiceUnref {
        void operator()(SecretService* service) const;
    };

    SecretService* connect(std::string* error);

    std::unique_ptr<SecretService, ServiceUnref> service_;
};

}  // namespace vantry
