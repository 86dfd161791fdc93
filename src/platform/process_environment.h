#pragma once

#include <map>
#include <string>

namespace vantry {

// The application's own environment as a map, for children that get it plus a few
// variables of their own.
std::map<std::string, std::string> currentEnvironment();

}  // namespace vantry
