#pragma once

#include <optional>
#include <string>
#include <vector>

#include "project/discovered_app.h"
#include "project/discovered_backend.h"

namespace vantry {

// The monorepo app picker's texts and its one rule of choice.
namespace AppPickerRules {

// The app held after discovery published a new list: a choice already held stays;
// otherwise the list's first app; none for an empty list.
std::optional<DiscoveredApp> preselectFirstApp(const std::optional<DiscoveredApp>& selected,
                                               const std::vector<DiscoveredApp>& apps);

// A menu item: "web (Next.js)".
std::string menuItemText(const DiscoveredApp& app);
// The menu's own label: the chosen app's name, or "Choose app...".
std::string menuLabelText(const std::optional<DiscoveredApp>& selected);
// "Rails backend".
std::string backendLineText(const DiscoveredBackend& backend);

}  // namespace AppPickerRules

}  // namespace vantry
