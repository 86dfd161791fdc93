#pragma once

#include <map>
#include <string>

#include "platform/child_process.h"

namespace vantry {

// The user's login shell, for the command lines that need the user's own set-up (dev
// servers, installers): run as SHELL -l -c LINE.
namespace LoginShell {

// $SHELL when it names an executable file of a shell that takes POSIX command lines,
// else /bin/zsh, else /bin/bash, else /bin/sh.
std::string path();

// line run by the login shell in workingDirectory, with the application's environment
// plus extraEnvironment (which wins). The caller's PATH is put in front of the one the
// shell's profile sets, since a login shell may reset it (Debian's /etc/profile does).
ProcessSpec commandSpec(const std::string& line, const std::string& workingDirectory,
                        const std::map<std::string, std::string>& extraEnvironment = {});

// text quoted for a POSIX shell: 'text', with each ' written as '\''.
std::string quote(const std::string& text);

}  // namespace LoginShell

}  // namespace vantry
