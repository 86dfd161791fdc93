#include "git/git_credential_helper.h"

#include <system_error>

#include "platform/xdg_paths.h"

namespace vantry {

std::filesystem::path GitCredentialHelper::path() {
    return XdgPaths::dataHome() / "Fendro" / "git-credential-fendro";
}

std::vector<std::string> GitCredentialHelper::gitConfigArguments() {
    std::error_code error;
    const auto helper = path();
    if (!std::filesystem::is_regular_file(helper, error)) return {};
    return {"-c", "credential.helper=", "-c",
            "credential.https://github.com.helper=" + helper.string()};
}

}  // namespace vantry
