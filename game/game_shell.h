// The shell's calls into the save screens, the extra screens and the
// configuration dialog, through the published IKGameShellServices; each
// gives its least answer while none is published. The save files themselves
// the shell reads directly (game/save_file_facts.h).
#pragma once

#include <cstdint>
#include <string>

#include "game/game_shell_services.h"
#include "game/save_file_facts.h"
#include "kernel/ref_ptr.h"

// The published services, or empty.
ref_ptr<IKGameShellServices> FindGameShellServices();

// False while none: nothing chosen.
bool OpenSaveLoadScreen(std::string& path, std::int32_t mode);
// Empty while none: the default folder.
std::string ChooseInitialSaveFolder(const KLibSpecialFolder& folders, void* owner);
// Returns at once while none.
void RunMemoryScreen();
// Returns at once while none.
void ShowConfigDialog(const char* page);
