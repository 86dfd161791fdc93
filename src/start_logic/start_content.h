#pragma once

#include <array>
#include <string>

#include "start_logic/start_screen_state.h"

namespace vantry {

// The one thing the start screen shows below its title and banner.
enum class StartContent { appPicker, installingSteps, startingSteps, openOptions, empty };

// One checklist row of the project progress: its text, done, under way.
struct StepRow {
    std::string text;
    bool isComplete = false;
    bool isLoading = false;
    bool operator==(const StepRow&) const = default;
};

// The icon of a checklist row: done wins over under way.
enum class StepIcon { done, spinner, pending };

// How the start screen chooses what to show, and what its progress steps say.
namespace StartContentRules {

// Detecting, installing or starting a project whose server is not ready yet.
bool showsProgressSteps(const StartScreenState& state);
// No project and no app to pick: the ways to open one.
bool showsOpenOptions(const StartScreenState& state);
// The first that holds: the app picker, the installing steps, the starting steps, the
// open options; else nothing.
StartContent chooseContent(const StartScreenState& state);

// "Found <framework>" once the project is known, else "Detecting project".
std::string detectStepText(const StartScreenState& state);
// Detection, then the installer's current step ("Installing packages" without one).
std::array<StepRow, 2> installingSteps(const StartScreenState& state);
// Detection, then "Starting server": under way while the server runs, done when it is ready.
std::array<StepRow, 2> startingSteps(const StartScreenState& state);

StepIcon iconOf(const StepRow& row);
// The icon's state in words, for those who do not see it: "Done", "In progress", "Waiting".
std::string stateWords(StepIcon icon);

}  // namespace StartContentRules

}  // namespace vantry
