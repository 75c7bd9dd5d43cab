#include "kernel/app_manager.h"

#include "kernel/app.h"
#include "kernel/instance_mng.h"
#include "kernel/interface_mng.h"
#include "kernel/log_file.h"
#include "kernel/service_ids.h"

namespace {

// Keeps the manager once found. The instance manager lets it go with the
// service singletons, so a later interface manager never reaches a freed one.
class AppManagerCache final : public KLibCounted<IKInstance> {
public:
    explicit AppManagerCache(IKAppManager* manager) { m_manager.ResetCom(manager); }
    IKAppManager* Manager() const { return m_manager.Get(); }
    HRESULT ReleaseInstance() override;

private:
    ref_ptr<IKAppManager> m_manager;
};

ref_ptr<AppManagerCache> g_cache;

HRESULT AppManagerCache::ReleaseInstance() {
    m_manager.Reset();
    if (g_cache.Get() == this) g_cache.Reset();
    return S_OK;
}

IKAppManager* CachedManager() { return g_cache.IsValid() ? g_cache->Manager() : nullptr; }

// Caches the manager, but only where an instance manager will end the cache.
void Cache(IKInterfaceMng& mng, IKAppManager* manager) {
    ref_ptr<IKInstanceMng> instanceMng;
    if (FAILED(mng.QueryInstance(IID_IKInstanceMng, instanceMng.GetOutAddress())) || !instanceMng.IsValid()) return;
    g_cache = ref_ptr<AppManagerCache>::New(manager);
    instanceMng->AddInstance(g_cache.Get());
}

// The published manager with a new reference; nothing is cached when none is
// published.
ref_ptr<IKAppManager> FindManager() {
    ref_ptr<IKAppManager> manager;
    if (IKAppManager* cached = CachedManager()) {
        manager.ResetCom(cached);
        return manager;
    }
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng) return {};
    if (FAILED(mng->QueryInstance(IID_IKAppManager, manager.GetOutAddress())) || !manager.IsValid()) return {};
    Cache(*mng, manager.Get());
    return manager;
}

// The logs go to the folders of the application that runs.
KLibSpecialFolder* CurrentAppSpecialFolder() {
    KLibApp* app = dynamic_cast<KLibApp*>(GetApp());
    return app ? app->GetSpecialFolder() : nullptr;
}

}  // namespace

HRESULT KLibAppManager::SetApp(IKApp* app) {
    m_app.Reset();
    if (app) m_app.ResetCom(app);
    return S_OK;
}

IKApp* GetApp() {
    ref_ptr<IKAppManager> manager = FindManager();
    return manager.IsValid() ? manager->GetApp() : nullptr;
}

HRESULT RegisterAppWithManager(IKApp* app) {
    IKApp* current = GetApp();
    if (current && current->IsRunning()) current->Quit(0);
    ClearCurrentApp();
    ref_ptr<IKAppManager> manager = FindManager();
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!manager.IsValid() && mng) {
        manager = ref_ptr<KLibAppManager>::New();
        mng->RegisterInstance(IID_IKAppManager, manager.Get());
        Cache(*mng, manager.Get());
    }
    if (manager.IsValid()) manager->SetApp(app);
    SetCurrentSpecialFolderSource(&CurrentAppSpecialFolder);
    return S_OK;
}

HRESULT DetachCurrentApp() {
    IKApp* current = GetApp();
    if (current && current->IsRunning()) current->Quit(0);
    ClearCurrentApp();
    return S_OK;
}

void ClearCurrentApp() {
    if (IKAppManager* manager = CachedManager()) manager->SetApp(nullptr);
}
