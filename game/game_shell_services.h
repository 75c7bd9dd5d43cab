// What the game shell asks of the subsystems above it: the save system, the
// extra screens and the configuration dialog. Their libraries lie above
// game/, so the shell declares the operations here as one pure interface,
// which the program's top publishes in the interface manager under
// IID_IKGameShellServices (forwarding to each subsystem once it exists) and
// tests publish as fakes. While none is published, the functions of
// game/game_shell.h give the least answer written at each operation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kernel/guid.h"
#include "kernel/unknown.h"

// A save file's date in local time.
struct AvgSaveDate {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
};

// What the shell needs to know of one save file.
struct AvgSaveFileFacts {
    bool valid = false;  // the file's header is a valid save header
    std::string path;
    AvgSaveDate date;
    std::uint64_t fileTime = 0;  // last write, 100 ns units since 1601 (UTC)
    std::string gameName;        // the save's "game/name"; empty when none
};

using AvgSaveFileVisitor = std::function<void(const AvgSaveFileFacts&)>;

struct IKGameShellServices : IUnknown {
    // The modal save/load screen (mode 0 save, 1 load). True when a file was
    // chosen; its path is then in `path`.
    virtual bool OpenSaveLoadScreen(std::string& path, std::int32_t mode) = 0;
    // The first-run choice of the save folder: empty for the default folder,
    // a folder path, or "<exitgame>" when the player cancelled.
    virtual std::string ChooseInitialSaveFolder() = 0;
    // The normal saves, in the enumerator's order.
    virtual void ForEachNormalSave(const AvgSaveFileVisitor& visit) = 0;
    // The ten quick slots in slot order, an invalid record for an empty one.
    virtual void ForEachQuickSave(const AvgSaveFileVisitor& visit) = 0;
    // The automatic saves of one kind ("abort", "autosave"), or of every kind
    // for an empty kind; valid ones only.
    virtual void ForEachAutoSave(const char* kind, const AvgSaveFileVisitor& visit) = 0;
    // The record of one file.
    virtual AvgSaveFileFacts GetSaveFileFacts(const char* path) = 0;
    // The gallery, laid out and run until it is closed.
    virtual void RunMemoryScreen() = 0;
    // The configuration dialog at a page (null or "view" the first one,
    // "control", "input", "system", "sound"); returns once it is closed.
    virtual void ShowConfigDialog(const char* page) = 0;
};

inline constexpr IID IID_IKGameShellServices = ParseGuid("{2BB221C1-EE28-47C4-8EDC-71C73AB479F7}");
