#include "platform/git_runner.h"

#include <glib.h>

#include "platform/child_process.h"
#include "platform/process_environment.h"

namespace vantry::GitRunner {

Result run(const std::vector<std::string>& arguments, const std::string& folder, bool includeStderr,
           std::chrono::milliseconds timeout) {
    ProcessSpec spec;
    spec.executable = gitExecutable;
    // File names with non-ASCII letters come back as they are, not as octal escapes.
    spec.arguments = {"-c", "core.quotePath=false"};
    spec.arguments.insert(spec.arguments.end(), arguments.begin(), arguments.end());
    spec.workingDirectory = folder;
    auto environment = currentEnvironment();
    environment["LC_ALL"] = "C";
    environment["GIT_TERMINAL_PROMPT"] = "0";
    environment["GIT_LITERAL_PATHSPECS"] = "1";
    spec.environment = std::move(environment);

    Result result;
    bool timedOut = false;
    ProcessResult process = runProcess(spec, timeout, &timedOut);
    if (process.launchError) {
        result.launchError = *process.launchError;
        return result;
    }
    result.started = true;
    result.timedOut = timedOut;
    result.exitStatus = process.exit.exited ? process.exit.status : -1;
    result.output = lossyUtf8(process.standardOutput);
    if (includeStderr) result.output += lossyUtf8(process.standardError);
    return result;
}

std::string lossyUtf8(const std::string& bytes) {
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return bytes;
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string text(valid);
    g_free(valid);
    return text;
}

}  // namespace vantry::GitRunner
