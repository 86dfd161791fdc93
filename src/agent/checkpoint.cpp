#include "agent/checkpoint.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace vantry {

namespace {

std::string newIdentifier() {
    gchar* text = g_uuid_string_random();
    std::string id(text);
    g_free(text);
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return id;
}

}  // namespace

FileSnapshot::FileSnapshot(std::string path, std::shared_ptr<const std::string> content)
    : path(std::move(path)),
      content(content ? std::move(content) : std::make_shared<const std::string>()) {}

FileSnapshot::FileSnapshot(std::string path, std::string content)
    : path(std::move(path)), content(std::make_shared<const std::string>(std::move(content))) {}

Checkpoint Checkpoint::make(std::string description, std::vector<FileSnapshot> fileSnapshots) {
    return Checkpoint{newIdentifier(), std::chrono::system_clock::now(), std::move(description),
                      std::nullopt, std::move(fileSnapshots)};
}

}  // namespace vantry
