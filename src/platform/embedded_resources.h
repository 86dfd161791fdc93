#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantry {

// A file of resources/ built into the program (resources/vantry.gresource.xml lists them):
// the page scripts, the style sheet and the agent bridge's files. None for a name that is
// not built in.
std::optional<std::string> embeddedResource(std::string_view name);

// Makes the built-in files reachable by their resource paths ("/com/vantry/app/..."), as
// the toolkit's icon theme looks its icons up; once for the process.
void registerEmbeddedResources();

}  // namespace vantry
