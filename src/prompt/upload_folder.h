#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantry {

// The project's ".vantry/uploads" folder, where images dropped on the chat input are kept
// as PNG files so that the agent can open them by path.
//
// Dropped data comes from outside the application, so the folder is only ever written
// inside the project: a ".vantry" or "uploads" that is a symbolic link is refused (the
// folders are opened relative to each other, never by a path that a link could redirect),
// and each file is created exclusively, so an existing file is never overwritten.
class UploadFolder {
  public:
    // ".vantry/uploads", relative to the project folder.
    static constexpr std::string_view relativePath = ".vantry/uploads";

    // "drop-<seconds>.png" for the first image of a second, "drop-<seconds>-<n>.png" (n from
    // 2) for the next ones.
    static std::string fileName(std::int64_t secondsSince1970, int attempt);

    // Creates the folders when missing and writes the data to a new file named for the
    // given time. Returns the file's path, or none when the project path is not an absolute
    // folder, a folder on the way is a link or cannot be made, or the write fails (a
    // partly written file is removed). Any thread.
    static std::optional<std::filesystem::path> saveImage(const std::string& projectPath,
                                                          std::string_view pngData,
                                                          std::int64_t secondsSince1970);
};

}  // namespace vantry
