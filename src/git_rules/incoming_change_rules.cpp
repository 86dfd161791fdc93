/*
 * Turns an incoming change's author and kind into the letter, symbol, colour and label that a row
 * shows.
 */
#include "git_rules/incoming_change_rules.h"

#include <glib.h>

#include <memory>

#include "platform/perceived_text.h"

namespace vantry::IncomingChangeRules {

std::string authorInitial(const std::string& author) {
    const std::string first = perceivedPrefix(author, 1);
    // Upper-casing can lengthen the text: "ß" becomes "SS".
    const std::unique_ptr<gchar, decltype(&g_free)> upper(
        g_utf8_strup(first.data(), static_cast<gssize>(first.size())), g_free);
    // The text is copied into the returned string before g_free releases GLib's buffer.
    return upper.get();
}

StatusStyle statusStyle(IncomingFileChange::FileChangeStatus status) {
    using Status = IncomingFileChange::FileChangeStatus;
    switch (status) {
        case Status::added:
            return {"plus.circle.fill", SystemColor::green, "New"};
        case Status::deleted:
            return {"minus.circle.fill", SystemColor::red, "Deleted"};
        case Status::renamed:
            return {"arrow.right.circle.fill", SystemColor::purple, "Renamed"};
        case Status::modified:
            break;
    }
    // Modified files end up here, as would a value outside the enumeration.
    return {"pencil.circle.fill", SystemColor::blue, "Modified"};
}

}  // namespace vantry::IncomingChangeRules
