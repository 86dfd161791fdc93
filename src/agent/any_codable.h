#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vantry {

// One free-form JSON value as the bridge sent it: a Boolean, a signed 64-bit integer, a
// double, a string, a list or a map of such plain values, or null. Decoding never fails:
// numbers are sorted into integers and doubles (a whole number beyond 64 bits becomes a
// double), and anything else becomes null.
class AnyCodable {
  public:
    AnyCodable() = default;  // null

    static AnyCodable decode(const nlohmann::json& json);

    // The normalised value; nested lists and maps hold the same kinds of values.
    const nlohmann::json& value() const { return value_; }

    bool isNull() const { return value_.is_null(); }
    bool isBool() const { return value_.is_boolean(); }
    bool isInteger() const { return value_.is_number_integer(); }
    bool isDouble() const { return value_.is_number_float(); }
    bool isString() const { return value_.is_string(); }
    bool isList() const { return value_.is_array(); }
    bool isMap() const { return value_.is_object(); }

    bool operator==(const AnyCodable& other) const { return value_ == other.value_; }

  private:
    explicit AnyCodable(nlohmann::json value) : value_(std::move(value)) {}
    static nlohmann::json normalise(const nlohmann::json& json);

    nlohmann::json value_;
};

}  // namespace vantry
