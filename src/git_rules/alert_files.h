#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vantry {

// How an alert names the files it is about: a few by name in its sentence; more are counted
// there ("40 files") and listed below it in a scrolling list, so that the alert keeps the
// size of a sentence however many files there are.
namespace AlertFiles {

inline constexpr std::size_t mostNamed = 3;

// The files for the list below the sentence: all of them when there are more than
// mostNamed, else none (the sentence names them).
std::vector<std::string> listed(const std::vector<std::string>& files);

// The files as the sentence names them: through naming while they are few, else counted.
std::string named(const std::vector<std::string>& files,
                  const std::function<std::string(const std::vector<std::string>&)>& naming);

}  // namespace AlertFiles

}  // namespace vantry
