#include "game/game_shell.h"

#include "director/engine/published.h"

namespace {

constexpr std::int32_t kQuickSlots = 10;

}  // namespace

// Looked up at each call: the top of the program may publish the services
// after the shell has started, and tests publish and withdraw fakes.
ref_ptr<IKGameShellServices> FindGameShellServices() {
    return PublishedService<IKGameShellServices>(IID_IKGameShellServices);
}

bool OpenSaveLoadScreen(std::string& path, std::int32_t mode) {
    ref_ptr<IKGameShellServices> services = FindGameShellServices();
    return services.IsValid() && services->OpenSaveLoadScreen(path, mode);
}

std::string ChooseInitialSaveFolder() {
    ref_ptr<IKGameShellServices> services = FindGameShellServices();
    return services.IsValid() ? services->ChooseInitialSaveFolder() : std::string();
}

void ForEachNormalSave(const AvgSaveFileVisitor& visit) {
    if (ref_ptr<IKGameShellServices> services = FindGameShellServices()) services->ForEachNormalSave(visit);
}

void ForEachQuickSave(const AvgSaveFileVisitor& visit) {
    if (ref_ptr<IKGameShellServices> services = FindGameShellServices()) {
        services->ForEachQuickSave(visit);
        return;
    }
    ForEachEmptyQuickSlot(visit);
}

void ForEachEmptyQuickSlot(const AvgSaveFileVisitor& visit) {
    for (std::int32_t slot = 0; slot < kQuickSlots; ++slot) visit(AvgSaveFileFacts{});
}

void ForEachAutoSave(const char* kind, const AvgSaveFileVisitor& visit) {
    if (ref_ptr<IKGameShellServices> services = FindGameShellServices()) services->ForEachAutoSave(kind ? kind : "", visit);
}

AvgSaveFileFacts GetSaveFileFacts(const char* path) {
    ref_ptr<IKGameShellServices> services = FindGameShellServices();
    return services.IsValid() && path ? services->GetSaveFileFacts(path) : AvgSaveFileFacts{};
}

void RunMemoryScreen() {
    if (ref_ptr<IKGameShellServices> services = FindGameShellServices()) services->RunMemoryScreen();
}

void ShowConfigDialog(const char* page) {
    if (ref_ptr<IKGameShellServices> services = FindGameShellServices()) services->ShowConfigDialog(page);
}

AvgSaveFileFacts FindFirstAutoSave(const char* kind) {
    AvgSaveFileFacts first;
    bool found = false;
    ForEachAutoSave(kind, [&](const AvgSaveFileFacts& facts) {
        if (found || !facts.valid) return;
        first = facts;
        found = true;
    });
    return first;
}
