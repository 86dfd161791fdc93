#pragma once

#include "platform/notification.h"

namespace vantry {

// Payloads of the layers above: declared here, complete where they are posted and observed.
struct ElementInfo;
struct ProjectFile;

// The application-wide notifications, each with the payload it carries.
namespace AppNotification {
inline Notification<> showCommandInput{"showCommandInput"};
inline Notification<> refreshPreview{"refreshPreview"};
inline Notification<> toggleInspect{"toggleInspect"};
inline Notification<> toggleChat{"toggleChat"};
// The element clicked in inspect mode.
inline Notification<ElementInfo> elementSelected{"elementSelected"};
inline Notification<> filesChanged{"filesChanged"};
// The chat panel's mention list: a picked file, and Return or Tab in the mention field
// while the list is shown.
inline Notification<ProjectFile> insertFileMention{"insertFileMention"};
inline Notification<> mentionSelectCurrent{"mentionSelectCurrent"};
}  // namespace AppNotification

// Posts a notification that carries nothing.
inline void postAppNotification(Notification<>& notification) { notification.post(); }

}  // namespace vantry
