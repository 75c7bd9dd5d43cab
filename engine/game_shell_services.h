// The game shell's services as the top of the program provides them: each
// operation forwards to the subsystem that does it, or gives the shell's
// least answer while that subsystem has not taken it over.
#pragma once

#include "game/game_shell_services.h"
#include "kernel/interface_mng.h"

class EngineGameShellServices : public KLibCounted<IKGameShellServices> {
public:
    bool OpenSaveLoadScreen(std::string&, std::int32_t) override { return false; }
    // The save system's first-run dialogs.
    std::string ChooseInitialSaveFolder() override;
    void CreateSaveFolders() override {}
    void ForEachNormalSave(const AvgSaveFileVisitor&) override {}
    void ForEachQuickSave(const AvgSaveFileVisitor& visit) override;
    void ForEachAutoSave(const char*, const AvgSaveFileVisitor&) override {}
    AvgSaveFileFacts GetSaveFileFacts(const char*) override { return {}; }
    void RunMemoryScreen() override {}
    void ShowConfigDialog(const char*) override {}
};

// Publishes a new EngineGameShellServices in the interface manager.
HRESULT PublishGameShellServices(IKInterfaceMng& mng);
