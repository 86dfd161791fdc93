#include "agent/any_codable.h"

#include <cmath>
#include <limits>

namespace vantry {

AnyCodable AnyCodable::decode(const nlohmann::json& json) { return AnyCodable(normalise(json)); }

// Tries the kinds in a fixed order, Boolean first, so that true stays a Boolean and 1 an
// integer. Any number that is exactly a signed 64-bit value reads as an integer (2.0 and
// 1e3 too); the rest, including whole numbers beyond 64 bits, read as doubles.
nlohmann::json AnyCodable::normalise(const nlohmann::json& json) {
    using json_t = nlohmann::json;
    switch (json.type()) {
        case json_t::value_t::boolean:
            return json.get<bool>();
        case json_t::value_t::number_integer:
            return json.get<std::int64_t>();
        case json_t::value_t::number_unsigned: {
            const auto value = json.get<std::uint64_t>();
            if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return static_cast<std::int64_t>(value);
            return static_cast<double>(value);
        }
        case json_t::value_t::number_float: {
            const double value = json.get<double>();
            // 2^63 is the first double above the signed 64-bit range.
            constexpr double limit = 9223372036854775808.0;
            if (std::trunc(value) == value && value >= -limit && value < limit)
                return static_cast<std::int64_t>(value);
            return value;
        }
        case json_t::value_t::string:
            return json.get<std::string>();
        case json_t::value_t::array: {
            json_t list = json_t::array();
            for (const auto& element : json) list.push_back(normalise(element));
            return list;
        }
        case json_t::value_t::object: {
            json_t map = json_t::object();
            for (const auto& [key, element] : json.items()) map[key] = normalise(element);
            return map;
        }
        default:
            return nullptr;
    }
}

}  // namespace vantry
