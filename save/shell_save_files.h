// The save files as the game shell sees them (its window menu, jump list and
// resume): the records of the save folders in the shell's own form.
#pragma once

#include "game/game_shell_services.h"

class AVGSaveFileInfo;

// The shell's record of a save: validity, path, local date, file time and
// the save's name.
AvgSaveFileFacts ShellFactsOf(AVGSaveFileInfo& save);

// The walks of the save folders, valid saves only except the ten quick
// slots, which come each once in slot order.
void VisitNormalSaves(const AvgSaveFileVisitor& visit);
void VisitQuickSaves(const AvgSaveFileVisitor& visit);
void VisitAutoSaves(const char* kind, const AvgSaveFileVisitor& visit);
AvgSaveFileFacts ShellFactsOfFile(const char* path);
