/*
 * Makes the app picker's texts and picks its initial choice. The functions are pure: they depend
 * on their arguments alone and keep no state.
 */
#include "start_logic/app_picker_rules.h"

namespace vantry::AppPickerRules {

std::optional<DiscoveredApp> preselectFirstApp(const std::optional<DiscoveredApp>& selected,
                                               const std::vector<DiscoveredApp>& apps) {
    // The held choice is not looked up in the new list; it wins even over an empty one.
    if (selected) return selected;
    // Must come before front(), which is undefined on an empty vector.
    if (apps.empty()) return std::nullopt;
    return apps.front();
}

std::string menuItemText(const DiscoveredApp& app) {
    return app.name + " (" + std::string(rawValue(app.framework)) + ")";
}

std::string menuLabelText(const std::optional<DiscoveredApp>& selected) {
    return selected ? selected->name : "Choose app...";
}

std::string backendLineText(const DiscoveredBackend& backend) {
    return std::string(rawValue(backend.type)) + " backend";
}

}  // namespace vantry::AppPickerRules
