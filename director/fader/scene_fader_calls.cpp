#include "director/fader/scene_fader_calls.h"

#include "device/display.h"
#include "kernel/app_base.h"
#include "kernel/app_manager.h"
#include "kernel/if_singleton.h"
#include "kernel/ref_ptr.h"

namespace {

// The display's scene fader; null without a display.
IKSceneFader* CurrentSceneFader() {
    IKDisplay* display = KLibIfSingleton<IKDisplay>::Get(IID_IKDisplay);
    return display ? display->GetSceneFader() : nullptr;
}

// The transition may come with no reference yet: it is held for the call,
// so that one the fader does not take is let go rather than leaked.
void StartWithFrames(IKFaderPlugin* transition, std::uint32_t totalMs) {
    ref_ptr<IKFaderPlugin> held;
    held.ResetCom(transition);
    RunFrame();
    if (IKSceneFader* fader = CurrentSceneFader()) fader->Start(transition, totalMs);
    RunFrame();
}

}  // namespace

void RunFrame() {
    if (IKApp* app = GetApp()) app->DoFrame();
}

void PrepareSceneFade() {
    RunFrame();
    if (IKSceneFader* fader = CurrentSceneFader()) fader->Prepare();
    RunFrame();
}

void RunSceneFade(IKFaderPlugin* transition, std::uint32_t totalMs) {
    StartWithFrames(transition, totalMs);
    if (!GetApp()) return;  // no frames would ever end it
    for (IKSceneFader* fader = CurrentSceneFader(); fader && fader->IsRunning(); fader = CurrentSceneFader()) RunFrame();
}

void StartSceneFade(IKFaderPlugin* transition, std::uint32_t totalMs) { StartWithFrames(transition, totalMs); }

void StepSceneFader() {
    RunFrame();
    if (IKSceneFader* fader = CurrentSceneFader()) fader->Stop();
    RunFrame();
}
