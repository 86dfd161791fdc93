/*
 * Supplies the text parts of change records: fresh ids and a fixed label per source.
 */
#include "tracking/session_change.h"

#include "platform/uuid.h"

namespace vantry {

std::string newChangeId() { return newUuidString(); }

// Without a default case, compilers can warn about an unlabelled new source.
std::string_view rawValue(ChangeSource source) {
    switch (source) {
        case ChangeSource::inAppChat:
            return "In-App Chat";
        case ChangeSource::terminal:
            return "Terminal";
        case ChangeSource::external:
            return "External";
        case ChangeSource::unknown:
            return "Unknown";
    }
    return "Unknown";
}

}  // namespace vantry
