#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantry {

// What an undo or redo did besides stepping through the history, for the one alert its
// menu command shows: the files it left alone because each is a link out of the project
// (or to nothing), or the file it could not write, in which case nothing changed.
struct RestoreReport {
    enum class Step { undo, redo };
    struct File {
        std::string path;    // as the history stores it, usually project-relative
        std::string reason;  // why, in a user's words
    };

    Step step = Step::undo;
    bool moved = false;  // the files were restored and the history position moved
    std::vector<File> skipped;
    std::optional<File> failure;

    bool needsAlert() const { return failure.has_value() || !skipped.empty(); }
    std::string alertTitle() const;
    std::string alertMessage() const;
};

}  // namespace vantry
