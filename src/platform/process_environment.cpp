/*
 * Copies environ into a map, cutting each entry at its first '=', so A=b=c gives A the value b=c;
 * entries without one are dropped.
 */
#include "platform/process_environment.h"

#include <unistd.h>

namespace vantry {

std::map<std::string, std::string> currentEnvironment() {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return environment;
}

}  // namespace vantry
