#include "platform/git_runner.h"

#include <glib.h>

#include <string_view>

#include "platform/child_process.h"
#include "platform/process_environment.h"

namespace vantry::GitRunner {

namespace {

// Settings that change how git prints what Vantry reads, pinned to git's defaults for
// every command (colour codes, quoted names, prefixes and relative paths in diffs, rename
// detection, signatures in logs, branch and short forms of status).
constexpr const char* formatSettings[] = {
    "core.quotePath=false",
    "color.ui=never",
    "color.diff=never",
    "color.status=never",
    "color.branch=never",
    "color.grep=never",
    "color.interactive=never",
    "color.showBranch=never",
    "color.remote=never",
    "color.push=never",
    "color.transport=never",
    "color.advice=never",
    "diff.noprefix=false",
    "diff.mnemonicPrefix=false",
    "diff.relative=false",
    "diff.renames=true",
    "status.renames=true",
    "log.showSignature=false",
    "status.short=false",
    "status.branch=false",
    "status.showUntrackedFiles=normal",
};

// Subcommands that would hand a diff to the user's external diff program and colour it.
bool printsDiffs(std::string_view subcommand) {
    return subcommand == "diff" || subcommand == "log" || subcommand == "show";
}

}  // namespace

std::string Result::outputText() const { return lossyUtf8(standardOutput); }

std::string Result::combinedText() const {
    return lossyUtf8(standardOutput) + lossyUtf8(standardError);
}

std::vector<std::string> commandLine(const std::vector<std::string>& arguments) {
    std::vector<std::string> line = {"--no-pager"};
    for (const char* setting : formatSettings) {
        line.push_back("-c");
        line.push_back(setting);
    }
    size_t subcommand = 0;
    while (subcommand < arguments.size() && arguments[subcommand].starts_with("-"))
        subcommand += arguments[subcommand] == "-c" || arguments[subcommand] == "-C" ? 2 : 1;
    if (subcommand >= arguments.size()) {
        line.insert(line.end(), arguments.begin(), arguments.end());
        return line;
    }
    line.insert(line.end(), arguments.begin(), arguments.begin() + subcommand + 1);
    if (printsDiffs(arguments[subcommand]))
        line.insert(line.end(), {"--no-ext-diff", "--no-color"});
    line.insert(line.end(), arguments.begin() + subcommand + 1, arguments.end());
    return line;
}

Result run(const std::vector<std::string>& arguments, const std::string& folder,
           const Options& options) {
    ProcessSpec spec;
    spec.executable = gitExecutable;
    spec.arguments = commandLine(arguments);
    spec.workingDirectory = folder;
    auto environment = currentEnvironment();
    environment["LC_ALL"] = "C";
    environment["GIT_TERMINAL_PROMPT"] = "0";
    environment["GIT_LITERAL_PATHSPECS"] = "1";
    environment["GIT_OPTIONAL_LOCKS"] = "0";
    spec.environment = std::move(environment);

    Result result;
    bool timedOut = false;
    ProcessResult process = runProcess(spec, options.timeout, &timedOut);
    if (process.launchError) {
        result.launchError = *process.launchError;
        return result;
    }
    result.started = true;
    result.timedOut = timedOut;
    result.exitStatus = process.exit.exited ? process.exit.status : -1;
    result.standardOutput = std::move(process.standardOutput);
    result.standardError = std::move(process.standardError);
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
