// The save system's answers to the game's director: the protagonist-name
// dialog over the main window. The request handlers of the menus and keys
// give the least answer (1, nothing done) until the save commands fill them
// in this object.
#pragma once

#include <string>

#include "director/game/avg_game_services.h"
#include "kernel/interface_mng.h"

class AvgSaveCommands : public KLibCounted<IAvgSaveCommands> {
public:
    KLIB_SC_SEQ_RESULT SysCmdSave(const char*, const char*, IKScPlayer*) override { return 1; }
    KLIB_SC_SEQ_RESULT SysCmdLoad(const char*, const char*, IKScPlayer*) override { return 1; }
    KLIB_SC_SEQ_RESULT SysCmdSaveNow(const char*, const char*, IKScPlayer*) override { return 1; }
    KLIB_SC_SEQ_RESULT SysCmdConfig(const char*, const char*, IKScPlayer*) override { return 1; }
    KLIB_SC_SEQ_RESULT SysCmdVolume(const char*, const char*, IKScPlayer*) override { return 1; }
    KLIB_SC_SEQ_RESULT SysCmdSaveConfig(const char*, const char*, IKScPlayer*) override { return 1; }
    KLIB_SC_SEQ_RESULT SysCmdReturn(const char*, const char*, IKScPlayer*) override { return 1; }
    KLIB_SC_SEQ_RESULT SysCmdQuickSave(const char*, const char*, IKScPlayer*) override { return 1; }
    KLIB_SC_SEQ_RESULT SysCmdQuickLoad(const char*, const char*, IKScPlayer*) override { return 1; }
    KLIB_SC_SEQ_RESULT SysCmdQuickLoadEx(const char*, const char*, IKScPlayer*) override { return 1; }
    KLIB_SC_SEQ_RESULT SysCmdLoadAbort(const char*, const char*, IKScPlayer*) override { return 1; }
    KLIB_SC_SEQ_RESULT SysCmdLoadFile(const char*, const char*, IKScPlayer*) override { return 1; }
    KLIB_SC_SEQ_RESULT SysCmdBackLastAuto(const char*, const char*, IKScPlayer*) override { return 1; }
    // Runs AvgNameEntryDialog with the two names and hands back the entered
    // ones (the defaults after Cancel); unchanged when it cannot show.
    void AvgNameEntryDialog(std::string& familyName, std::string& givenName) override;
};

// Publishes a new AvgSaveCommands in the interface manager.
HRESULT PublishSaveCommands(IKInterfaceMng& mng);
