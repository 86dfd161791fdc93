#pragma once

#include <cstddef>
#include <functional>

namespace vantry {

// Runs work(begin, end) over [0, count) cut into at most `parts` ranges of nearly equal
// size, on the calling thread and on process-wide helper threads at once, and returns when
// every range is done. The caller takes ranges too, so it finishes the job by itself when
// every helper is busy; with one part (or one core) everything runs on the caller. work
// must be safe to run on several threads at once; it must not call parallelFor itself.
void parallelFor(std::size_t count, std::size_t parts,
                 const std::function<void(std::size_t begin, std::size_t end)>& work);

// The number of parts worth cutting a job into on this machine.
std::size_t parallelParts();

}  // namespace vantry
