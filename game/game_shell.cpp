#include "game/game_shell.h"

#include "director/engine/published.h"

// Looked up at each call: the top of the program may publish the services
// after the shell has started, and tests publish and withdraw fakes.
ref_ptr<IKGameShellServices> FindGameShellServices() {
    return PublishedService<IKGameShellServices>(IID_IKGameShellServices);
}

bool OpenSaveLoadScreen(std::string& path, std::int32_t mode) {
    ref_ptr<IKGameShellServices> services = FindGameShellServices();
    return services.IsValid() && services->OpenSaveLoadScreen(path, mode);
}

std::string ChooseInitialSaveFolder(const KLibSpecialFolder& folders, void* owner) {
    ref_ptr<IKGameShellServices> services = FindGameShellServices();
    return services.IsValid() ? services->ChooseInitialSaveFolder(folders, owner) : std::string();
}

void RunMemoryScreen() {
    if (ref_ptr<IKGameShellServices> services = FindGameShellServices()) services->RunMemoryScreen();
}

void ShowConfigDialog(const char* page) {
    if (ref_ptr<IKGameShellServices> services = FindGameShellServices()) services->ShowConfigDialog(page);
}
