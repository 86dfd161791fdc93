/*
 * Maps a snapshot of the start screen's state to the one content shown and to the two rows of its
 * checklist. chooseContent() applies the conditions in order of priority, the step functions fill
 * the rows, and iconOf() and stateWords() turn a row into its icon and words. Nothing is stored
 * between calls.
 */
#include "start_logic/start_content.h"

namespace vantry::StartContentRules {

using Screen = AppState::Screen;

// Project information keeps the steps up after the screen has left loading; a ready server ends
// them.
bool showsProgressSteps(const StartScreenState& state) {
    return (state.screen == Screen::loading || state.hasProjectInfo()) &&
           !(state.hasDevServer && state.devServerReady) && !state.hasDiscoveredApps &&
           state.screen != Screen::installing;
}

bool showsOpenOptions(const StartScreenState& state) {
    return !state.hasProjectInfo() && !state.hasDiscoveredApps &&
           state.screen != Screen::installing;
}

// The order settles overlaps: while loading without project information, both the starting steps
// and the open options hold, and the steps win. Empty remains for a known project whose server is
// ready, with no apps to pick and no installation.
StartContent chooseContent(const StartScreenState& state) {
    if (state.hasDiscoveredApps) return StartContent::appPicker;
    if (state.screen == Screen::installing) return StartContent::installingSteps;
    if (showsProgressSteps(state)) return StartContent::startingSteps;
    if (showsOpenOptions(state)) return StartContent::openOptions;
    return StartContent::empty;
}

std::string detectStepText(const StartScreenState& state) {
    if (!state.framework) return "Detecting project";
    return "Found " + std::string(rawValue(*state.framework));
}

std::array<StepRow, 2> installingSteps(const StartScreenState& state) {
    // The second row is under way for as long as these steps show; it is not marked done here.
    return {StepRow{detectStepText(state), state.hasProjectInfo(), false},
            StepRow{state.dependencyStep.value_or("Installing packages"), false, true}};
}

std::array<StepRow, 2> startingSteps(const StartScreenState& state) {
    // Ready and under way exclude each other: no server gives the waiting icon, running but not
    // ready the spinner, ready the dot.
    return {StepRow{detectStepText(state), state.hasProjectInfo(), false},
            StepRow{"Starting server", state.hasDevServer && state.devServerReady,
                    state.hasDevServer && state.devServerRunning && !state.devServerReady}};
}

StepIcon iconOf(const StepRow& row) {
    if (row.isComplete) return StepIcon::done;
    if (row.isLoading) return StepIcon::spinner;
    return StepIcon::pending;
}

std::string stateWords(StepIcon icon) {
    switch (icon) {
        case StepIcon::done:
            return "Done";
        case StepIcon::spinner:
            return "In progress";
        case StepIcon::pending:
            return "Waiting";
    }
    // Reached only by a value outside the enum; it gives every path a return.
    return "Waiting";
}

}  // namespace vantry::StartContentRules
