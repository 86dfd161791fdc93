#pragma once

#include <string>

namespace vantry {

// Where GitHub is and which OAuth application Vantry signs in as. Supplied with the build
// (CMake cache variables VANTRY_GITHUB_*), each overridden by the environment variable of
// the same name when that is set and not empty; never typed by the user.
struct GitHubSettings {
    std::string webUrl;  // sign-in pages; also names the git host ("https://github.com")
    std::string apiUrl;  // the REST API ("https://api.github.com")
    std::string clientId;
    std::string clientSecret;

    static GitHubSettings configured();

    // The host git names when it asks for GitHub's credentials: the web address's host, with
    // its port when that is not the scheme's default ("github.com"). Empty when the web
    // address is not an http or https URL.
    std::string gitHost() const;
};

}  // namespace vantry
