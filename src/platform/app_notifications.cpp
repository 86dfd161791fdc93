/*
 * Keeps one signal per notification name in a process-wide center. Posts from the main thread are
 * delivered before post returns; others are queued to the main thread with their own copy of name
 * and payload. signals_ has no lock, so observers must connect on the main thread too.
 */
#include "platform/app_notifications.h"

#include "platform/main_queue.h"

namespace vantry {

AppNotificationCenter& AppNotificationCenter::shared() {
    static AppNotificationCenter center;
    return center;
}

sigc::connection AppNotificationCenter::observe(const std::string& name, Handler handler) {
    return signals_[name].connect(std::move(handler));
}

void AppNotificationCenter::post(const std::string& name, NotificationUserInfo userInfo) {
    if (MainQueue::isMainThread()) {
        deliver(name, userInfo);
        return;
    }
    MainQueue::post([this, name, userInfo = std::move(userInfo)] { deliver(name, userInfo); });
}

void AppNotificationCenter::deliver(const std::string& name, const NotificationUserInfo& userInfo) {
    // find, unlike the operator[] in observe, adds no entry for a name nobody observes.
    auto found = signals_.find(name);
    if (found != signals_.end()) found->second.emit(userInfo);
}

void postAppNotification(const std::string& name) { AppNotificationCenter::shared().post(name); }

}  // namespace vantry
