/*
 * Words the alert for an undo or redo; in both title and message a failed write takes precedence
 * over skipped files.
 */
#include "agent/restore_report.h"

namespace vantry {

namespace {

const char* commandName(RestoreReport::Step step) {
    return step == RestoreReport::Step::undo ? "Undo Change" : "Redo Change";
}

}  // namespace

std::string RestoreReport::alertTitle() const {
    if (failure) return std::string(commandName(step)) + " could not write a file";
    if (!skipped.empty()) return std::string(commandName(step)) + " left some files as they are";
    return {};
}

std::string RestoreReport::alertMessage() const {
    if (failure) {
        return "Vantry could not write " + failure->path + ": " + failure->reason +
               ".\n\nNo file was changed, and the history stays where it was.";
    }
    // Empty exactly when the title is, which is when needsAlert() is false.
    if (skipped.empty()) return {};
    std::string message = "These files were not written, so they may not match the rest:\n";
    // The heading already ends in a line feed, so the first file's own one leaves a blank line
    // above the list.
    for (const auto& file : skipped) message += "\n" + file.path + ": " + file.reason;
    return message;
}

}  // namespace vantry
