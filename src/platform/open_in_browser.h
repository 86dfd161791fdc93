#pragma once

#include <string>

namespace vantry {

// Asks the desktop to open the address in the user's default web browser (the handler of
// its scheme). Returns at once; whether a browser came up is not reported. The address is
// never logged: it may carry one-time values.
void openInBrowser(const std::string& url);

}  // namespace vantry
