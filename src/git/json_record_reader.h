#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vantry {

// Reads the members of one JSON object strictly, for records decoded from a web API: a
// required member that is missing, null or of another JSON type is a failure, and so is an
// optional member of another type (a missing or null optional member is no value). Members
// not asked for are ignored. The first failure is kept as a readable sentence.
class JsonRecordReader {
  public:
    // what names the record in the failure text ("user", "repository 3").
    JsonRecordReader(const nlohmann::json& value, std::string what);

    std::optional<std::int64_t> requiredInt64(const char* key);
    std::optional<std::string> requiredString(const char* key);
    std::optional<bool> requiredBool(const char* key);
    std::optional<std::string> optionalString(const char* key);
    // The member when it is a JSON object; null (and a failure) otherwise.
    const nlohmann::json* requiredObject(const char* key);

    bool failed() const { return !error_.empty(); }
    // "a string", "an object", "null" and so on: the JSON type of value, for failure texts.
    static std::string typeOf(const nlohmann::json& value);
    const std::string& error() const { return error_; }

  private:
    using TypeTest = bool (nlohmann::json::*)() const noexcept;

    void fail(const std::string& reason);
    // The member when it is present, not null and passes isType; otherwise null, with a
    // failure unless an optional member is simply absent.
    const nlohmann::json* member(const char* key, bool required, TypeTest isType,
                                 const char* expected);

    const nlohmann::json& value_;
    std::string what_;
    std::string error_;
};

}  // namespace vantry
