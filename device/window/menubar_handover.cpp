#include "device/window/menubar_handover.h"

#include "device/display.h"
#include "kernel/if_singleton.h"
#include "kernel/root_job.h"
#include "platform/present/presenter.h"

HRESULT HandMenubarOver(ref_ptr<KLibMenubar>& held, const ref_ptr<KLibMenubar>& menubar, KLibMenubarMng* manager) {
    IKInterfaceMng* mng = GetInterfaceMng();
    if (manager) {
        KLibIfSingleton<KLibMenubarMng>::Set(manager, IID_KLibMenubarMng);
        ref_ptr<KLibRootJob> root;
        if (!manager->HasParent() && mng && SUCCEEDED(mng->QueryInstance(IID_KLibRootJob, root.GetOutAddress())) &&
            root.IsValid())
            root->AddChild(manager, 0);
    }
    if (!menubar.IsValid()) {
        held.Reset();
        return S_OK;
    }
    held = menubar;
    // The strip appears and the window grows to keep the client's size as
    // one step: what it shows is shown once, at the final size.
    ref_ptr<IKWindow> window;
    if (mng) mng->QueryInstance(IID_IKWindow, window.GetOutAddress());
    const platform::RecomposesHeld oneStep(window.IsValid() ? static_cast<platform::HWND>(window->GetHandle()) : nullptr);
    menubar->ShowOnMainWindow(true);
    if (IKDisplay* display = KLibIfSingleton<IKDisplay>::Get(IID_IKDisplay)) display->RefitWindow();
    return S_OK;
}
