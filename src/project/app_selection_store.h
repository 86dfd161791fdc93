#pragma once

#include <map>
#include <string>

namespace vantry {

class DefaultsStore;

// Remembers which app the user chose in each monorepo: the defaults key
// "Vantry.selectedApps" holds an object from the monorepo's root path to the chosen app's
// path. Main thread only.
class AppSelectionStore {
  public:
    static constexpr const char* defaultsKey = "Vantry.selectedApps";

    // Records appPath as the choice for rootPath, replacing an earlier one, in
    // DefaultsStore::standard() or in the given store.
    static void saveSelectedApp(const std::string& appPath, const std::string& rootPath);
    static void saveSelectedApp(DefaultsStore& store, const std::string& appPath,
                                const std::string& rootPath);

    // The stored choices; empty when the key is missing or does not hold an object whose
    // every value is a string.
    static std::map<std::string, std::string> selectedApps(const DefaultsStore& store);
};

}  // namespace vantry
