/*
 * Makes and loads pictures through the interface manager, which is looked up anew on every call.
 * CreateBg builds on NewBg, and the two loading helpers query the published picture manager by its
 * interface identifier. A missing manager ends each helper early, with a failure code, an empty
 * pointer or nothing at all.
 */
#include "image/bg_helpers.h"

#include "image/bg_mng.h"
#include "image/klib_bg_mng.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"

HRESULT NewBg(ref_ptr<IKBg>& out) {
    // Emptied first, so that no failure below leaves the caller's old picture in place.
    out.Reset();
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng) return E_FAIL;
    ref_ptr<IKBg> picture;
    if (FAILED(mng->CreateInstance(CLSID_KLibBg, picture.GetOutAddress())) || !picture) return E_FAIL;
    out = picture;
    return S_OK;
}

HRESULT CreateBg(ref_ptr<IKBg>& out, std::int32_t width, std::int32_t height, bool hasAlpha, bool useDeviceContext) {
    // Built in a local pointer, so a picture whose Create failed never reaches the caller.
    ref_ptr<IKBg> picture;
    HRESULT result = NewBg(picture);
    if (FAILED(result)) {
        out.Reset();
        return result;
    }
    result = picture->Create(width, height, hasAlpha, useDeviceContext);
    if (FAILED(result)) {
        out.Reset();
        return result;
    }
    out = picture;
    return S_OK;
}

ref_ptr<IKBg> LoadBg(const char* name, std::int32_t cacheFlags) {
    ref_ptr<IKBg> picture;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || !name) return picture;
    ref_ptr<IKBgMng> manager;
    if (FAILED(mng->QueryInstance(IID_IKBgMng, manager.GetOutAddress())) || !manager) return picture;
    IKBg* loaded = nullptr;
    if (FAILED(manager->Load(name, &loaded, cacheFlags)) || !loaded) return picture;
    // Load handed over one reference and the smart pointer takes its own, so the Release keeps the
    // count balanced.
    picture.ResetCom(loaded);
    loaded->Release();
    return picture;
}

void LoadBgAhead(const char* name) {
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || !name) return;
    ref_ptr<IKBgMng> manager;
    if (FAILED(mng->QueryInstance(IID_IKBgMng, manager.GetOutAddress())) || !manager) return;
    // LoadAhead belongs to the concrete class, not to the interface, hence the cast.
    if (auto* pictures = dynamic_cast<KLibBgMng*>(manager.Get())) pictures->LoadAhead(name);
}
