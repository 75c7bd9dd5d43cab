// What the game shell asks of the layers above it, answered at the top of the
// program where every layer is visible: the gallery goes to the extra
// screens, the save and load screen and the first run's save folder to the
// save library, the configuration dialog to the configuration library; the rows
// whose screens are not built yet give the shell's least answers.
#pragma once

#include "game/game_shell_services.h"
#include "kernel/interface_mng.h"

class AvgGameShellServices final : public KLibCounted<IKGameShellServices> {
public:
    bool OpenSaveLoadScreen(std::string& path, std::int32_t mode) override;
    // The first run's choice of save folder, asked of the player.
    std::string ChooseInitialSaveFolder(const KLibSpecialFolder& folders, void* owner) override;
    // The gallery, laid out at its first tab and run until it is closed.
    void RunMemoryScreen() override;
    // The sheet at the page, inside the dialog's scope.
    void ShowConfigDialog(const char* page) override;
};

// Publishes a new AvgGameShellServices unless services are published already.
HRESULT PublishGameShellServices(IKInterfaceMng& mng);
