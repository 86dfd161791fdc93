#pragma once

#include <optional>
#include <string>

namespace vantry {

// A new random UUID in its 36-character form with upper-case hexadecimal digits.
std::string newUuidString();

// The same form (a version 4 UUID), its 122 random bits taken from the kernel's
// cryptographic random source (getrandom), for values an attacker must not guess, such as
// a sign-in's state. None when that source cannot be read.
std::optional<std::string> newSecureUuidString();

}  // namespace vantry
