#pragma once

#include <sigc++/sigc++.h>

#include <any>
#include <map>
#include <mutex>
#include <string>

namespace vantry {

// The application-wide notification names.
namespace AppNotification {
inline constexpr const char* showCommandInput = "showCommandInput";
inline constexpr const char* refreshPreview = "refreshPreview";
inline constexpr const char* toggleInspect = "toggleInspect";
inline constexpr const char* toggleChat = "toggleChat";
inline constexpr const char* elementSelected = "elementSelected";
inline constexpr const char* filesChanged = "filesChanged";
// The chat panel's mention list: a picked file (user-info key "file", a ProjectFile) and
// Return or Tab in the mention field while the list is shown.
inline constexpr const char* insertFileMention = "insertFileMention";
inline constexpr const char* mentionSelectCurrent = "mentionSelectCurrent";
}  // namespace AppNotification

using NotificationUserInfo = std::map<std::string, std::any>;

// One app-wide broadcaster keyed by notification name. Observers always run on the main
// thread: a post from the main thread is delivered at once, a post from elsewhere is
// handed to the main queue.
class AppNotificationCenter {
  public:
    using Handler = sigc::slot<void(const NotificationUserInfo&)>;

    static AppNotificationCenter& shared();

    // Main thread only. Disconnect the returned connection to stop observing.
    sigc::connection observe(const std::string& name, Handler handler);

    void post(const std::string& name, NotificationUserInfo userInfo = {});

  private:
    void deliver(const std::string& name, const NotificationUserInfo& userInfo);

    std::map<std::string, sigc::signal<void(const NotificationUserInfo&)>> signals_;
};

// Posts a notification with no user info.
void postAppNotification(const std::string& name);

}  // namespace vantry
