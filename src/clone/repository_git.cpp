/*
 * Builds and runs the git commands of the clone flow and turns their results into what the flow
 * needs: an origin URL, an error sentence or a success flag. Each call returns once git has ended,
 * been stopped or failed to start. Clone and pull put the credential options first, while the
 * commands that work in an existing folder confine git to it through stopAtFolder. Details of a
 * failure go to the debug log, and a failed git run gives the user only a fixed sentence.
 */
#include "clone/repository_git.h"

#include <glib.h>

#include <filesystem>

#include "clone/clone_rules.h"
#include "git/git_credential_helper.h"
#include "platform/credential_redaction.h"
#include "platform/debug_log.h"
#include "platform/git_runner.h"
#include "platform/text_split.h"

namespace vantry::RepositoryGit {

namespace {

// What git printed, for the log: "Unknown error" when it said nothing.
std::string loggedOutput(const GitRunner::Result& result) {
    std::string text = result.combinedText();
    // Added before the empty test, so a silent timeout is logged as such and not as "Unknown
    // error".
    if (result.timedOut) text += "(stopped: git took too long)";
    return text.empty() ? "Unknown error" : redactUrlCredentials(text);
}

}  // namespace

std::vector<std::string> credentialOptions() {
    auto options = GitCredentialHelper::gitConfigArguments();
    // Without Vantry's helper the user's own are still reset: none may store the token or
    // open a prompt of its own.
    if (options.empty()) options = {"-c", "credential.helper="};
    return options;
}

std::map<std::string, std::string> stopAtFolder(const std::string& folder) {
    // git compares the ceiling with the real path it works in, so the folder's links are
    // resolved first.
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(folder, error);
    // canonical fails when the folder does not exist; the absolute path is then the closest form.
    if (error) real = std::filesystem::absolute(folder, error).lexically_normal();
    const std::filesystem::path parent = real.parent_path();
    // The root is its own parent and has nothing above it to shut out.
    if (parent.empty() || parent == real) return {};
    // For "/work/demo" the ceiling is "/work": git looks for a repository in the folder itself but
    // does not climb further, so a plain folder inside another repository is not taken for that
    // one.
    return {{"GIT_CEILING_DIRECTORIES", parent.string()}};
}

std::optional<std::string> remoteOriginURL(const std::string& folder,
                                           std::chrono::milliseconds timeout) {
    const auto result = GitRunner::run({"remote", "get-url", "origin"}, folder,
                                       {.timeout = timeout, .environment = stopAtFolder(folder)});
    if (!result.succeeded()) return std::nullopt;
    const std::string& bytes = result.standardOutput;
    // An origin that is not valid UTF-8 is reported as none, which the search for an existing copy
    // treats as a match.
    if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
        return std::nullopt;
    return std::string(trimmed(bytes));
}

std::optional<std::string> clone(const std::string& url, const std::string& destination,
                                 std::chrono::milliseconds timeout,
                                 const std::shared_ptr<GitCancellation>& cancellation) {
    // These are options of git itself and must stand before the subcommand.
    auto arguments = credentialOptions();
    // The URL after "--": whatever it says, git reads it as a URL.
    arguments.insert(arguments.end(), {"clone", "--depth", "1", "--", url, destination});
    // The destination is yet to be created, so git starts in its parent.
    const std::string folder = std::filesystem::path(destination).parent_path().string();
    const auto result =
        GitRunner::run(arguments, folder, {.timeout = timeout, .cancellation = cancellation});
    // Only a failed start carries its reason to the user; here no value means success.
    if (!result.started) {
        debugLog("[Clone] Error: " + result.launchError);
        return CloneRules::launchFailedText(result.launchError);
    }
    if (!result.succeeded()) {
        debugLog("[Clone] Failed: " + loggedOutput(result));
        return std::string(CloneRules::cloneFailedText);
    }
    debugLog("[Clone] Success: " + destination);
    return std::nullopt;
}

bool pull(const std::string& folder, std::chrono::milliseconds timeout,
          const std::shared_ptr<GitCancellation>& cancellation) {
    auto arguments = credentialOptions();
    // With --ff-only a copy whose commits have diverged makes the pull fail instead of creating a
    // merge.
    arguments.insert(arguments.end(), {"pull", "--ff-only"});
    const auto result = GitRunner::run(
        arguments, folder,
        {.timeout = timeout, .cancellation = cancellation, .environment = stopAtFolder(folder)});
    if (!result.started) {
        debugLog("[Pull] Error: " + result.launchError);
        return false;
    }
    if (!result.succeeded()) {
        debugLog("[Pull] Failed: " + loggedOutput(result));
        return false;
    }
    debugLog("[Pull] Success at: " + folder);
    return true;
}

}  // namespace vantry::RepositoryGit
