// What the game shell asks of the subsystems above it: the save and load
// screens, the extra screens and the configuration dialog. Their libraries
// lie above game/, so the shell declares the operations here as one pure
// interface, which the program's top publishes in the interface manager
// under IID_IKGameShellServices (forwarding to each subsystem once it exists)
// and tests publish as fakes. While none is published, the functions of
// game/game_shell.h give the least answer written at each operation.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/guid.h"
#include "kernel/unknown.h"

class KLibSpecialFolder;

struct IKGameShellServices : IUnknown {
    // The modal save/load screen (mode 0 save, 1 load). True when a file was
    // chosen; its path is then in `path`.
    virtual bool OpenSaveLoadScreen(std::string& path, std::int32_t mode) = 0;
    // The first-run choice of the save folder among the game's user folders,
    // its dialogs over the owner window: empty for the default folder, a
    // folder path, or "<exitgame>" when the player cancelled.
    virtual std::string ChooseInitialSaveFolder(const KLibSpecialFolder& folders, void* owner) = 0;
    // The gallery, laid out and run until it is closed.
    virtual void RunMemoryScreen() = 0;
    // The configuration dialog at a page (null or "view" the first one,
    // "control", "input", "system", "sound"); returns once it is closed.
    virtual void ShowConfigDialog(const char* page) = 0;
};

inline constexpr IID IID_IKGameShellServices = ParseGuid("{2BB221C1-EE28-47C4-8EDC-71C73AB479F7}");
