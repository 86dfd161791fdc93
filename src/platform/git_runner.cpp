#include "platform/git_runner.h"

#include <glib.h>

#include <algorithm>
#include <mutex>
#include <string_view>

#include "platform/child_process.h"
#include "platform/git_cancellation.h"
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

// Where the subcommand stands among the arguments; their size when there is none.
size_t subcommandIndex(const std::vector<std::string>& arguments) {
    size_t at = 0;
    while (at < arguments.size() && arguments[at].starts_with("-"))
        at += arguments[at] == "-c" || arguments[at] == "-C" ? 2 : 1;
    return std::min(at, arguments.size());
}

}  // namespace

std::string Result::outputText() const { return lossyUtf8(standardOutput); }

std::string Result::combinedText() const {
    return lossyUtf8(standardOutput) + lossyUtf8(standardError);
}

std::string subcommand(const std::vector<std::string>& arguments) {
    const size_t at = subcommandIndex(arguments);
    return at < arguments.size() ? arguments[at] : std::string();
}

std::vector<std::string> commandLine(const std::vector<std::string>& arguments) {
    std::vector<std::string> line = {"--no-pager"};
    for (const char* setting : formatSettings) {
        line.push_back("-c");
        line.push_back(setting);
    }
    const size_t subcommand = subcommandIndex(arguments);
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
    for (const auto& [name, value] : options.environment) environment[name] = value;
    environment["LC_ALL"] = "C";
    environment["GIT_TERMINAL_PROMPT"] = "0";
    environment["GIT_LITERAL_PATHSPECS"] = "1";
    environment["GIT_OPTIONAL_LOCKS"] = "0";
    spec.environment = std::move(environment);
    // Work that is cancelled (its queue or pool going away, the way out at quit) ends its
    // git child with it, as every child of cancelled work ends.
    spec.cancellation = CancellationToken::current();

    Result result;
    if (options.cancellation && options.cancellation->isCancelled()) {
        result.cancelled = true;
        return result;
    }
    // Shared with the reader, which may outlive this call if a process that left git's group
    // keeps the pipes open.
    struct Collected {
        std::mutex mutex;
        std::string out, err;
        std::function<void(std::string_view)> onOut;
    };
    auto collected = std::make_shared<Collected>();
    collected->onOut = options.onStandardOutput;
    ChildProcess::Handlers handlers{.onStdout =
                                        [collected](const std::string& chunk) {
                                            std::lock_guard lock(collected->mutex);
                                            if (collected->onOut)
                                                collected->onOut(chunk);
                                            else
                                                collected->out += chunk;
                                        },
                                    .onStderr =
                                        [collected](const std::string& chunk) {
                                            std::lock_guard lock(collected->mutex);
                                            collected->err += chunk;
                                        },
                                    .onExit = nullptr};
    const auto child = ChildProcess::start(spec, std::move(handlers), &result.launchError);
    const auto workCancelled = [&] {
        return spec.cancellation && spec.cancellation->isCancelled();
    };
    if (!child) {
        result.cancelled = workCancelled();
        return result;
    }
    result.started = true;
    child->closeStdin();

    if (options.cancellation && !options.cancellation->adopt(child)) child->stop();
    auto exit = child->waitFor(options.timeout);
    if (!exit) {
        result.timedOut = true;
        child->stopAndWait(std::chrono::seconds(1));
        exit = child->waitFor(std::chrono::milliseconds(0));
    }
    if (options.cancellation) {
        options.cancellation->release(child);
        result.cancelled = options.cancellation->isCancelled();
    }
    result.cancelled = result.cancelled || workCancelled();
    if (exit && exit->exited) result.exitStatus = exit->status;
    std::lock_guard lock(collected->mutex);
    // What a process left behind by git writes later is no longer the caller's.
    collected->onOut = nullptr;
    result.standardOutput = collected->out;
    result.standardError = collected->err;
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
