// What the game's director asks of the subsystems above it. Each is a pure
// interface that its subsystem publishes in the interface manager under the
// identifier beside it; while none is published the director gives the least
// answer written at each operation.
#pragma once

#include <string>

#include "kernel/guid.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"
#include "scenario/sc_player.h"

struct IKCDBNode;
class KLibJob;
struct IKScDirector;

// The save system: the request handlers of the window menu, the system keys
// and the window buttons, and the protagonist-name dialog. Without it every
// handler declines to act (1) and the dialog hands back the names it was
// given.
struct IAvgSaveCommands : IUnknown {
    // Each: 2 when it ends the current run, else 1 (also when it declines).
    virtual KLIB_SC_SEQ_RESULT SysCmdSave(const char* name, const char* param, IKScPlayer* player) = 0;
    virtual KLIB_SC_SEQ_RESULT SysCmdLoad(const char* name, const char* param, IKScPlayer* player) = 0;
    virtual KLIB_SC_SEQ_RESULT SysCmdSaveNow(const char* name, const char* param, IKScPlayer* player) = 0;
    virtual KLIB_SC_SEQ_RESULT SysCmdConfig(const char* name, const char* param, IKScPlayer* player) = 0;
    virtual KLIB_SC_SEQ_RESULT SysCmdVolume(const char* name, const char* param, IKScPlayer* player) = 0;
    virtual KLIB_SC_SEQ_RESULT SysCmdSaveConfig(const char* name, const char* param, IKScPlayer* player) = 0;
    virtual KLIB_SC_SEQ_RESULT SysCmdReturn(const char* name, const char* param, IKScPlayer* player) = 0;
    virtual KLIB_SC_SEQ_RESULT SysCmdQuickSave(const char* name, const char* param, IKScPlayer* player) = 0;
    virtual KLIB_SC_SEQ_RESULT SysCmdQuickLoad(const char* name, const char* param, IKScPlayer* player) = 0;
    virtual KLIB_SC_SEQ_RESULT SysCmdQuickLoadEx(const char* name, const char* param, IKScPlayer* player) = 0;
    virtual KLIB_SC_SEQ_RESULT SysCmdLoadAbort(const char* name, const char* param, IKScPlayer* player) = 0;
    virtual KLIB_SC_SEQ_RESULT SysCmdLoadFile(const char* name, const char* param, IKScPlayer* player) = 0;
    virtual KLIB_SC_SEQ_RESULT SysCmdBackLastAuto(const char* name, const char* param, IKScPlayer* player) = 0;
    // The modal protagonist-name dialog, started with the two names, which
    // it replaces by the entered ones.
    virtual void AvgNameEntryDialog(std::string& familyName, std::string& givenName) = 0;
};

// The game shell: the in-game system menu, in the screen's bottom-right
// corner or at the pointer. Without it nothing shows.
struct IAvgGameShell : IUnknown {
    virtual void ShowSystemPopupMenu(bool corner) = 0;
};

// The extra screens: the history screen over the request tree the player
// built, whose job the director keeps in `screen` while it exists, and the
// song scene, which returns when it is over. Without them neither shows.
struct IAvgExtraScreens : IUnknown {
    virtual HRESULT ShowHistory(IKScDirector* director, IKCDBNode* request, ref_ptr<KLibJob>& screen) = 0;
    virtual void K19_Hizuri_Song() = 0;
};

inline constexpr IID IID_IAvgSaveCommands = ParseGuid("{5C1E7A42-3B9D-4F8E-A1C6-2D7B90E4F315}");
inline constexpr IID IID_IAvgGameShell = ParseGuid("{9A6D3F18-74C2-4B05-8E9A-61F2C0B7D4A9}");
inline constexpr IID IID_IAvgExtraScreens = ParseGuid("{E28B4C07-1D6F-4A93-B5E2-7C08A9F3162D}");
