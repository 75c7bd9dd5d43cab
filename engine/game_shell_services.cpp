/*
 * Answers the game shell's requests by passing them to the save, gallery and configuration
 * functions; PublishGameShellServices registers the object that does so.
 */
#include "engine/game_shell_services.h"

#include "config/config_dlg.h"
#include "director/engine/published.h"
#include "game/game_shell.h"
#include "save/initial_save_folder.h"
#include "save/save_screens.h"
#include "screens/gallery/memory_screen.h"

bool AvgGameShellServices::OpenSaveLoadScreen(std::string& path, std::int32_t mode) {
    return save::OpenSaveLoadScreen(path, mode);
}

std::string AvgGameShellServices::ChooseInitialSaveFolder(const KLibSpecialFolder& folders, void* owner) {
    return save::ChooseInitialSaveFolder(folders, owner);
}

void AvgGameShellServices::RunMemoryScreen() { RunGallery(); }

void AvgGameShellServices::ShowConfigDialog(const char* page) {
    // Named so that it lives until the dialog call has returned; an unnamed temporary would be
    // destroyed before that call began.
    AVGConfigDlg scope;
    avg_config::ShowConfigDialog(page);
}

HRESULT PublishGameShellServices(IKInterfaceMng& mng) {
    if (PublishedService<IKGameShellServices>(IID_IKGameShellServices)) return S_OK;
    const ref_ptr<AvgGameShellServices> services = ref_ptr<AvgGameShellServices>::New();
    // A failed registration reaches the caller only through this result.
    return mng.RegisterInstance(IID_IKGameShellServices, services.Get());
}
