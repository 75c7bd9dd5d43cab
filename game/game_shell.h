// The shell's calls into the save system, the extra screens and the
// configuration dialog, through the published IKGameShellServices; each
// gives its least answer while none is published.
#pragma once

#include <cstdint>
#include <string>

#include "game/game_shell_services.h"
#include "kernel/ref_ptr.h"

// The published services, or empty.
ref_ptr<IKGameShellServices> FindGameShellServices();

// False while none: nothing chosen.
bool OpenSaveLoadScreen(std::string& path, std::int32_t mode);
// Empty while none: the default folder.
std::string ChooseInitialSaveFolder();
// No saves while none.
void ForEachNormalSave(const AvgSaveFileVisitor& visit);
// Ten invalid records while none.
void ForEachQuickSave(const AvgSaveFileVisitor& visit);
// The quick slots as the shell sees them with no save system: each slot
// once, empty.
void ForEachEmptyQuickSlot(const AvgSaveFileVisitor& visit);
// No saves while none.
void ForEachAutoSave(const char* kind, const AvgSaveFileVisitor& visit);
// A record with the valid flag clear while none.
AvgSaveFileFacts GetSaveFileFacts(const char* path);
// Returns at once while none.
void RunMemoryScreen();
// Returns at once while none.
void ShowConfigDialog(const char* page);

// The first automatic save of the kind the enumeration yields; an invalid
// record when there is none.
AvgSaveFileFacts FindFirstAutoSave(const char* kind);
