// The folder the first-run choice accepted, for the configuration dialog.
#pragma once

#include <string>

// A copy of the process-wide chosen-folder text: the folder the player
// named, or empty when the default folder was chosen (or no choice ran).
std::string GetChosenSaveFolder();
