/*
 * Writes a shell script named npm into a temporary folder and keeps that folder first on PATH
 * while the object lives.
 */
#include "stub_npm.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>

namespace vantry::test {

StubNpm::StubNpm(const std::string& installBody) {
    gchar* found = g_find_program_in_path("npm");
    // Looked up before PATH changes, so the path written into the script is not the script's own.
    const std::string realNpm = found ? found : "npm";
    g_free(found);
    writeFile(dir_ / "npm", "#!/bin/sh\n[ \"$1\" = install ] || exec " + realNpm + " \"$@\"\n" +
                                installBody + "\n");
    std::filesystem::permissions(dir_ / "npm", std::filesystem::perms::owner_all);
    oldPath_ = std::getenv("PATH");
    ::setenv("PATH", (dir_.path().string() + ":" + oldPath_).c_str(), 1);
}

StubNpm::~StubNpm() { ::setenv("PATH", oldPath_.c_str(), 1); }

}  // namespace vantry::test
