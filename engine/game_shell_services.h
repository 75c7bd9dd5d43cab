// What the game shell asks of the subsystems above it, as the top of the
// program answers it: the gallery goes to the extra screens; the rows whose
// subsystem is not part of this program give the shell's least answer.
#pragma once

#include "game/game_shell_services.h"
#include "kernel/interface_mng.h"

class AvgGameShellServices : public KLibCounted<IKGameShellServices> {
public:
    bool OpenSaveLoadScreen(std::string& path, std::int32_t mode) override;
    std::string ChooseInitialSaveFolder() override;
    void CreateSaveFolders() override {}
    void ForEachNormalSave(const AvgSaveFileVisitor&) override {}
    void ForEachQuickSave(const AvgSaveFileVisitor& visit) override;
    void ForEachAutoSave(const char*, const AvgSaveFileVisitor&) override {}
    AvgSaveFileFacts GetSaveFileFacts(const char*) override { return {}; }
    // The gallery, laid out at its first tab and run until it is closed.
    void RunMemoryScreen() override;
    void ShowConfigDialog(const char*) override {}
};

// Publishes a new AvgGameShellServices unless services are published already.
HRESULT PublishGameShellServices(IKInterfaceMng& mng);
