// The main window's menu bar.
#pragma once

#include "device/window.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"
#include "kernel/service_ids.h"
#include "kernel/unknown.h"

class KLibMenubar : public KLibObject {
public:
    // Shows or hides the bar on a native window; true when something changed.
    virtual bool Show(bool show, void* window) = 0;

    // Show on the main window (the published window service), when there is one.
    bool ShowOnMainWindow(bool show) {
        IKInterfaceMng* mng = GetInterfaceMng();
        if (!mng) return false;
        ref_ptr<IKWindow> window;
        if (FAILED(mng->QueryInstance(IID_IKWindow, window.GetOutAddress())) || !window.IsValid()) return false;
        void* handle = window->GetHandle();
        return handle ? Show(show, handle) : false;
    }
};
