// The save system's answers to the game's director: the request handlers of
// the menus and keys that save and load, and the protagonist-name dialog over
// the main window.
#pragma once

#include <string>

#include "director/game/avg_game_services.h"
#include "kernel/interface_mng.h"

class AvgSaveCommands : public KLibCounted<IAvgSaveCommands> {
public:
    KLIB_SC_SEQ_RESULT SysCmdSave(const char* name, const char* param, IKScPlayer* player) override;
    KLIB_SC_SEQ_RESULT SysCmdLoad(const char* name, const char* param, IKScPlayer* player) override;
    KLIB_SC_SEQ_RESULT SysCmdSaveNow(const char* name, const char* param, IKScPlayer* player) override;
    KLIB_SC_SEQ_RESULT SysCmdConfig(const char* name, const char* param, IKScPlayer* player) override;
    KLIB_SC_SEQ_RESULT SysCmdVolume(const char* name, const char* param, IKScPlayer* player) override;
    KLIB_SC_SEQ_RESULT SysCmdSaveConfig(const char* name, const char* param, IKScPlayer* player) override;
    KLIB_SC_SEQ_RESULT SysCmdReturn(const char* name, const char* param, IKScPlayer* player) override;
    KLIB_SC_SEQ_RESULT SysCmdQuickSave(const char* name, const char* param, IKScPlayer* player) override;
    KLIB_SC_SEQ_RESULT SysCmdQuickLoad(const char* name, const char* param, IKScPlayer* player) override;
    KLIB_SC_SEQ_RESULT SysCmdQuickLoadEx(const char* name, const char* param, IKScPlayer* player) override;
    KLIB_SC_SEQ_RESULT SysCmdLoadAbort(const char* name, const char* param, IKScPlayer* player) override;
    KLIB_SC_SEQ_RESULT SysCmdLoadFile(const char* name, const char* param, IKScPlayer* player) override;
    KLIB_SC_SEQ_RESULT SysCmdBackLastAuto(const char* name, const char* param, IKScPlayer* player) override;
    // Runs AvgNameEntryDialog with the two names and hands back the entered
    // ones (the defaults after Cancel); unchanged when it cannot show.
    void AvgNameEntryDialog(std::string& familyName, std::string& givenName) override;
};

// Publishes a new AvgSaveCommands in the interface manager.
HRESULT PublishSaveCommands(IKInterfaceMng& mng);
