/*
 * Delegates identifier creation to the platform UUID helper, keeping that include out of the
 * header.
 */
#include "project/discovered_app.h"

#include "platform/uuid.h"

namespace vantry {

std::string DiscoveredApp::newId() { return newUuidString(); }

}  // namespace vantry
