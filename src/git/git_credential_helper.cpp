#include "git/git_credential_helper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "git/github_settings.h"
#include "platform/fd_io.h"
#include "platform/login_shell.h"
#include "platform/xdg_paths.h"
#include "storage/keychain_store.h"

namespace vantry {

namespace {

// git runs the helper with an action word and the request's attributes on standard input
// ("protocol=https", "host=github.com", ..., then a blank line). Only a "get" for https
// and the GitHub host is answered; the token is read from the Secret Service at that
// moment, so the script holds none.
std::string scriptText(const std::string& gitHost) {
    const std::string lookup = std::string("secret-tool lookup service ") +
                               KeychainStore::keychainService + " account " +
                               KeychainStore::gitHubTokenAccount + " 2>/dev/null";
    return "#!/bin/bash\n"
           "# Vantry's git credential helper. It holds no token: it reads it from the Secret\n"
           "# Service each time git asks, and answers only for https://" +
           gitHost +
           ".\n"
           "[ \"$1\" = get ] || exit 0\n"
           "protocol= host=\n"
           "while IFS= read -r line && [ -n \"$line\" ]; do\n"
           "    case $line in\n"
           "    protocol=*) protocol=${line#protocol=} ;;\n"
           "    host=*) host=${line#host=} ;;\n"
           "    esac\n"
           "done\n"
           "[ \"$protocol\" = https ] && [ -n \"$host\" ] && [ \"$host\" = " +
           LoginShell::quote(gitHost) +
           " ] || exit 0\n"
           "echo \"username=oauth2\"\n"
           "echo \"password=$(" +
           lookup + ")\"\n";
}

std::string errnoText(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

std::filesystem::path GitCredentialHelper::path() {
    return XdgPaths::dataHome() / "Fendro" / "git-credential-fendro";
}

std::vector<std::string> GitCredentialHelper::gitConfigArguments() {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path(), error)) return {};
    if (GitHubSettings::configured().gitHost().empty()) return {};  // no GitHub to name
    return {"-c", "credential.helper=", "-c", configKey() + "=" + configValue()};
}

std::string GitCredentialHelper::configKey() {
    return "credential.https://" + GitHubSettings::configured().gitHost() + ".helper";
}

std::string GitCredentialHelper::configValue() {
    // git hands a value starting with '!' to the shell as it stands.
    return "!" + LoginShell::quote(path().string());
}

bool GitCredentialHelper::install(std::string* error) {
    const std::filesystem::path helper = path();
    std::error_code made;
    std::filesystem::create_directories(helper.parent_path(), made);
    if (made) {
        if (error)
            *error = "cannot create " + helper.parent_path().string() + ": " + made.message();
        return false;
    }

    // Written beside its final name and renamed over it, so git never runs half a script.
    std::string temporary = helper.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errnoText("cannot create", temporary, errno);
        return false;
    }
    const std::string text = scriptText(GitHubSettings::configured().gitHost());
    bool written = writeAllToFd(fd, text) && ::fchmod(fd, 0700) == 0 && ::fsync(fd) == 0;
    const int writeError = errno;
    written = (::close(fd) == 0) && written;
    if (!written) {
        if (error) *error = errnoText("cannot write", temporary, writeError);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), helper.c_str()) != 0) {
        if (error) *error = errnoText("cannot replace", helper, errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void GitCredentialHelper::remove() { ::unlink(path().c_str()); }

}  // namespace vantry
