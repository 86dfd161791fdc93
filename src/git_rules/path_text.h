#pragma once

#include <string>
#include <string_view>

namespace vantry {

// The two halves of a repository path as git prints it ("/" separators, relative to the
// repository): the file name after the last "/", and the folder before it (empty for a
// file at the top of the repository). A folder's path ends in "/", which stays with its
// name: "src/components/" is the name "components/" in the folder "src". Bytes are kept as
// they are.
std::string fileNameOf(std::string_view path);
std::string folderOf(std::string_view path);

// The extension of the path's file name, lower-cased: the text after its last "."; empty
// when the name has no "." or its only "." is its first character (".env"). Only the last
// extension counts ("app.tar.gz" gives "gz"); a dot in a folder name is none, and a folder
// ("lib.v2/") has none.
std::string lowerCasedExtension(std::string_view path);

}  // namespace vantry
