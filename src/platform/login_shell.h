#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The mechanics that the login shell and the terminal's shell share; each has its own
// order of candidates and its own spelling of a quote.

// An absolute path to an executable regular file.
bool isExecutableFile(const std::string& path);
// The first candidate that is present and usable, else fallback.
std::string firstUsable(const std::vector<std::optional<std::string>>& candidates,
                        const std::function<bool(const std::string&)>& isUsable,
                        std::string fallback);
// text in single quotes, each ' inside written as quoteInside.
std::string singleQuoted(std::string_view text, std::string_view quoteInside);

}  // namespace LoginShell

}  // namespace vantry
