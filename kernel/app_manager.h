// The holder of the current application, published in the interface
// manager, and the functions that reach it.
#pragma once

#include "kernel/app_base.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

struct IKAppManager : IUnknown {
    // Drops the held application, then holds this one (null: none).
    virtual HRESULT SetApp(IKApp* app) = 0;
    // Borrowed; null when none.
    virtual IKApp* GetApp() = 0;
};

class KLibAppManager final : public KLibCounted<IKAppManager> {
public:
    HRESULT SetApp(IKApp* app) override;
    IKApp* GetApp() override { return m_app.Get(); }

private:
    ref_ptr<IKApp> m_app;
};

// The current application (borrowed), or null. The manager is looked up once
// published and kept until the interface manager lets its service
// singletons go; while none is published nothing is kept.
IKApp* GetApp();

// Makes the application current (IKApp::Run does): a running current
// application is asked to quit, the manager is made and published when none
// is, and it then holds this application. 0.
HRESULT RegisterAppWithManager(IKApp* app);

// Asks a running current application to quit and clears the current
// application. 0.
HRESULT DetachCurrentApp();

// Clears the current application when the manager was found (the end of
// IKApp::Run).
void ClearCurrentApp();
