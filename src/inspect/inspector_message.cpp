/*
 * Turns untrusted JSON from the page into typed, bounded messages. parseJsonText limits the size
 * and parses the text, parse reads the type, and parseElementInfo collects the element through
 * small helpers that each fetch one member. A member that is missing or of the wrong type reads as
 * absent; only the tag name and the rect are required for an element. Strings pass through capped,
 * which repairs their encoding and cuts their length, and numbers are clamped before they are
 * stored.
 */
#include "inspect/inspector_message.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantry {

namespace {

using nlohmann::json;

// U+FFFD encoded as UTF-8; it counts as one UTF-16 unit in capped.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when it is not one
// (stray continuation bytes, overlong forms, surrogates, values above U+10FFFF, cut-off ends).
std::size_t utf8SequenceLength(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // The text must not be empty; the loop in capped guarantees that.
    const std::uint8_t lead = byte(0);
    std::size_t length;
    char32_t value;
    if (lead < 0x80) {
        // C0 and C1 are left out because they could only start overlong two-byte forms.
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
        // 0x20AC.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 has a valid shape but decodes to 0,
    // and F4 90 80 80 decodes to 0x110000.
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
    codePoint = value;
    return length;
}

// At most `limit` UTF-16 code units of the text, cut between characters. Bytes that are not
// UTF-8 become U+FFFD, so whatever the page sent is safe to show.
std::string capped(std::string_view text, std::size_t limit) {
    std::string result;
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t codePoint = 0;
        const std::size_t length = utf8SequenceLength(text.substr(i), codePoint);
        // A malformed byte leaves codePoint at 0 and so costs one unit, the same as the
        // replacement written for it.
        const std::size_t needed = codePoint >= 0x10000 ? 2 : 1;
        // With a limit of 3, two letters followed by an emoji stop after the letters, since the
        // emoji needs two units and only one is left.
        if (units + needed > limit) break;
        units += needed;
        if (length == 0) {
            result += kReplacement;
            // Skipping a single byte lets decoding resume at the next valid character: E2 82 41
            // gives two replacements and then A.
            i += 1;
        } else {
            result.append(text.substr(i, length));
            i += length;
        }
    }
    return result;
}

// The pointer refers into the object, so it is valid only while the object lives unchanged.
const json* member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> cappedString(const json& object, const char* key, std::size_t limit) {
    const json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return capped(value->get_ref<const std::string&>(), limit);
}

// A number as the page meant it; a non-finite value is no number (JSON cannot carry one).
std::optional<double> finiteNumber(const json& object, const char* key) {
    const json* value = member(object, key);
    if (value == nullptr || !value->is_number()) return std::nullopt;
    const double number = value->get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

std::optional<int> lineOrColumn(const json& object, const char* key) {
    const auto number = finiteNumber(object, key);
    if (!number) return std::nullopt;
    // Clamped while still a double, because converting an out-of-range double to int is undefined.
    // The fraction is dropped first, and a negative number such as -3.7 ends as 0.
    const double whole =
        std::clamp(std::trunc(*number), 0.0, double(InspectorMessage::kMaxLineOrColumn));
    return static_cast<int>(whole);
}

// A missing or non-numeric member counts as 0. The caller picks the lower bound: x and y may be
// negative, while a width of -5 becomes 0.
double coordinate(const json& rect, const char* key, double lowest) {
    return std::clamp(finiteNumber(rect, key).value_or(0.0), lowest,
                      InspectorMessage::kMaxCoordinate);
}

std::optional<std::map<std::string, std::string>> attributes(const json& body) {
    const json* value = member(body, "attributes");
    if (value == nullptr || !value->is_object()) return std::nullopt;
    // One value that is not text makes the whole record unreadable.
    for (const auto& [name, text] : value->items()) {
        if (!text.is_string()) return std::nullopt;
    }
    std::map<std::string, std::string> result;
    for (const auto& [name, text] : value->items()) {
        if (result.size() == InspectorMessage::kMaxAttributes) break;
        // Names that become equal once capped share one entry, and the later value replaces the
        // earlier one.
        result[capped(name, InspectorMessage::kMaxNameUnits)] =
            capped(text.get_ref<const std::string&>(), InspectorMessage::kMaxTextUnits);
    }
    return result;
}

std::optional<SourceLocation> sourceLocation(const json& body) {
    const json* value = member(body, "source");
    if (value == nullptr || !value->is_object()) return std::nullopt;
    auto file = cappedString(*value, "file", InspectorMessage::kMaxFileUnits);
    if (!file) return std::nullopt;
    // Only the file is required: an absent line becomes 0, while an absent column stays empty.
    return SourceLocation{std::move(*file), lineOrColumn(*value, "line").value_or(0),
                          lineOrColumn(*value, "column")};
}

}  // namespace

std::optional<ElementInfo> InspectorMessage::parseElementInfo(const json& body) {
    if (!body.is_object()) return std::nullopt;
    const json* rect = member(body, "rect");
    auto tagName = cappedString(body, "tagName", kMaxNameUnits);
    if (!tagName || rect == nullptr || !rect->is_object()) return std::nullopt;

    ElementInfo info;
    info.tagName = std::move(*tagName);
    info.text = cappedString(body, "text", kMaxTextUnits);
    info.source = sourceLocation(body);
    info.rect = {coordinate(*rect, "x", -kMaxCoordinate), coordinate(*rect, "y", -kMaxCoordinate),
                 coordinate(*rect, "width", 0), coordinate(*rect, "height", 0)};
    info.className = cappedString(body, "className", kMaxClassNameUnits);
    info.elementId = cappedString(body, "id", kMaxNameUnits);
    info.componentName = cappedString(body, "componentName", kMaxNameUnits);
    info.attributes = attributes(body);
    return info;
}

std::optional<InspectorMessage> InspectorMessage::parse(const json& body) {
    if (!body.is_object()) return std::nullopt;
    const json* type = member(body, "type");
    if (type == nullptr || !type->is_string()) return std::nullopt;

    InspectorMessage message;
    const auto& name = type->get_ref<const std::string&>();
    if (name == "hover") {
        message.type = Type::hover;
    } else if (name == "click") {
        message.type = Type::click;
    } else if (name == "leave") {
        message.type = Type::leave;
    }
    // A failed element does not fail the message, since a leave needs none; whoever uses a hover
    // or click has to check for it.
    message.element = parseElementInfo(body);
    return message;
}

std::optional<InspectorMessage> InspectorMessage::parseJsonText(std::string_view jsonText) {
    // Checked in bytes before parsing, so an oversized body costs no parsing work.
    if (jsonText.size() > kMaxBodyBytes) return std::nullopt;
    // No exceptions: numbers beyond double range and broken text both count as unreadable.
    const json body = json::parse(jsonText, nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded()) return std::nullopt;
    return parse(body);
}

}  // namespace vantry
