#include "platform/login_shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "platform/process_environment.h"

namespace vantry::LoginShell {

namespace {

// The lines Vantry hands the shell are POSIX shell syntax; a shell with a language of
// its own (fish, nu, csh ...) would misread them, so those fall back to the defaults.
bool takesPosixLines(const std::string& shell) {
    static const std::array<std::string, 7> names = {"sh",  "bash", "zsh", "dash",
                                                     "ksh", "mksh", "ash"};
    const std::string name = std::filesystem::path(shell).filename().string();
    for (const auto& known : names)
        if (name == known) return true;
    return false;
}

}  // namespace

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &info) == 0 &&
           S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string firstUsable(const std::vector<std::optional<std::string>>& candidates,
                        const std::function<bool(const std::string&)>& isUsable,
                        std::string fallback) {
    for (const auto& candidate : candidates)
        if (candidate && isUsable(*candidate)) return *candidate;
    return fallback;
}

std::string singleQuoted(std::string_view text, std::string_view quoteInside) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += quoteInside;
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string path() {
    std::optional<std::string> environmentShell;
    if (const char* shell = std::getenv("SHELL")) environmentShell = shell;
    return firstUsable(
        {environmentShell, "/bin/zsh", "/bin/bash"},
        [](const std::string& shell) { return isExecutableFile(shell) && takesPosixLines(shell); },
        "/bin/sh");
}

std::string quote(const std::string& text) { return singleQuoted(text, "'\\''"); }

ProcessSpec commandSpec(const std::string& line, const std::string& workingDirectory,
                        const std::map<std::string, std::string>& extraEnvironment) {
    auto environment = currentEnvironment();
    for (const auto& [name, value] : extraEnvironment) environment[name] = value;

    // The profile may replace PATH, so ours goes back in front of whatever it set. It is
    // written into the line single-quoted, so its contents are only ever text: nothing
    // in it is expanded or run. Ours comes first so the programs Vantry (or a test)
    // points at win over same-named ones the profile adds.
    std::string command = line;
    if (const auto found = environment.find("PATH");
        found != environment.end() && !found->second.empty())
        command = "PATH=" + quote(found->second) + "${PATH:+\":$PATH\"}; export PATH; " + line;

    ProcessSpec spec;
    spec.executable = path();
    spec.arguments = {"-l", "-c", command};
    if (!workingDirectory.empty()) spec.workingDirectory = workingDirectory;
    spec.environment = std::move(environment);
    return spec;
}

}  // namespace vantry::LoginShell
