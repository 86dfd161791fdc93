/*
 * Reads typed members out of one JSON object. Each public reader hands member() a type test and
 * the wording for its error, then converts the value found. Problems go through fail(), which
 * keeps the first one, so a caller can read several members in a row and test failed() once at the
 * end. The JSON value is held by reference and must outlive the reader and any pointer it returns.
 */
#include "git/json_record_reader.h"

#include <limits>

namespace vantry {

JsonRecordReader::JsonRecordReader(const nlohmann::json& value, std::string what)
    : value_(value), what_(std::move(what)) {
    if (!value_.is_object()) fail("is not a JSON object");
}

std::string JsonRecordReader::typeOf(const nlohmann::json& value) {
    if (value.is_null()) return "null";
    const std::string name = value.type_name();
    // Picks the article from the first letter: "an array", but "a number".
    const bool vowel = name.find_first_of("aeiou") == 0;
    return (vowel ? "an " : "a ") + name;
}

void JsonRecordReader::fail(const std::string& reason) {
    if (error_.empty()) error_ = what_ + " " + reason;
}

const nlohmann::json* JsonRecordReader::member(const char* key, bool required, TypeTest isType,
                                               const char* expected) {
    // The constructor has already recorded this failure, so even a required read just returns
    // null.
    if (!value_.is_object()) return nullptr;
    const auto found = value_.find(key);
    if (found == value_.end() || found->is_null()) {
        if (required) fail(std::string("has no \"") + key + "\" (" + expected + " expected)");
        return nullptr;
    }
    // With what_ "the user", a login of 5 gives: the user "login" is a number, not a string.
    if (!((*found).*isType)()) {
        fail(std::string("\"") + key + "\" is " + typeOf(*found) + ", not " + expected);
        return nullptr;
    }
    return &*found;
}

std::optional<std::int64_t> JsonRecordReader::requiredInt64(const char* key) {
    const nlohmann::json* found =
        member(key, true, &nlohmann::json::is_number_integer, "an integer");
    if (!found) return std::nullopt;
    // The library stores parsed non-negative integers as unsigned, and is_number_integer accepts
    // them. A value above 9223372036854775807 does not fit the signed result, so it fails here
    // rather than converting to a wrong number.
    if (found->is_number_unsigned() &&
        found->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        fail(std::string("\"") + key + "\" is out of range");
        return std::nullopt;
    }
    return found->get<std::int64_t>();
}

std::optional<std::string> JsonRecordReader::requiredString(const char* key) {
    const nlohmann::json* found = member(key, true, &nlohmann::json::is_string, "a string");
    return found ? std::optional(found->get<std::string>()) : std::nullopt;
}

std::optional<bool> JsonRecordReader::requiredBool(const char* key) {
    const nlohmann::json* found = member(key, true, &nlohmann::json::is_boolean, "a boolean");
    return found ? std::optional(found->get<bool>()) : std::nullopt;
}

std::optional<std::string> JsonRecordReader::optionalString(const char* key) {
    const nlohmann::json* found = member(key, false, &nlohmann::json::is_string, "a string");
    return found ? std::optional(found->get<std::string>()) : std::nullopt;
}

const nlohmann::json* JsonRecordReader::requiredObject(const char* key) {
    return member(key, true, &nlohmann::json::is_object, "an object");
}

}  // namespace vantry
