#include "engine/game_shell_services.h"

#include "director/engine/published.h"
#include "screens/gallery/memory_screen.h"

namespace {

constexpr std::int32_t kQuickSlots = 10;

}  // namespace

bool AvgGameShellServices::OpenSaveLoadScreen(std::string&, std::int32_t) { return false; }

std::string AvgGameShellServices::ChooseInitialSaveFolder() { return std::string(); }

void AvgGameShellServices::ForEachQuickSave(const AvgSaveFileVisitor& visit) {
    for (std::int32_t slot = 0; slot < kQuickSlots; ++slot) visit(AvgSaveFileFacts{});
}

void AvgGameShellServices::RunMemoryScreen() { RunGallery(); }

HRESULT PublishGameShellServices(IKInterfaceMng& mng) {
    if (PublishedService<IKGameShellServices>(IID_IKGameShellServices)) return S_OK;
    const ref_ptr<AvgGameShellServices> services = ref_ptr<AvgGameShellServices>::New();
    return mng.RegisterInstance(IID_IKGameShellServices, services.Get());
}
