// A director that answers every slot with nothing: no sprite, no layer, no
// constant, 0 and 1 as results. The scenario tests' directors derive from it
// and override what they record.
#pragma once

#include "kernel/unknown.h"
#include "scenario/sc_director.h"

// Stubs the director interface with methods that keep no state, so calls need no order and none
// changes what a later one returns. A command, a menu or a page reports its result at once, and a
// lookup by name or index finds nothing. A caller that goes on to use a sprite, window or layer
// from here has to allow for null. A derived test director overrides single methods and inherits
// these answers for the rest.
class NullDirector : public KLibCounted<IKScDirector> {
public:
    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    // Stays false even after Start has returned S_OK, since nothing here remembers the call.
    bool IsStarted() override { return false; }
    KLibSprite* GetSceneSprite() override { return nullptr; }
    HRESULT Attach(IKScPlayer*) override { return S_OK; }
    HRESULT Detach() override { return S_OK; }
    HRESULT FillSaveInfo(IKCDBNode*) override { return S_OK; }
    KLIB_SC_SEQ_RESULT PresentPage() override { return 1; }
    HRESULT SetChapter(const char*) override { return S_OK; }
    KLIB_SC_SEQ_RESULT RunMenu(IKCDBNode*) override { return 1; }
    HRESULT PageCheck(IKScPlayer*, IKCDBNode*, IKCDBNode*) override { return S_OK; }
    KLIB_SC_SEQ_RESULT ExecCommand(IKCDBNode*, bool) override { return 1; }
    HRESULT ShowHistory(IKCDBNode*, std::int32_t) override { return S_OK; }
    std::uint32_t ShowPagePlanes(IKCDBNode*) override { return 0; }
    KLibScTextWindow* GetTextWindow() override { return nullptr; }
    KLibScMenuWindow* GetMenuWindow() override { return nullptr; }
    KLibScLayer* CreateLayer(const char*, std::int32_t) override { return nullptr; }
    HRESULT RemoveLayer(const char*) override { return S_OK; }
    KLibScLayer* GetLayer(const char*) override { return nullptr; }
    std::int32_t GetLayerCount() override { return 0; }
    const char* GetLayerName(std::int32_t) override { return nullptr; }
    KLibScLayer* GetLayerAt(std::int32_t) override { return nullptr; }
    // The 1 is S_FALSE: SUCCEEDED accepts it, but a comparison with S_OK does not.
    HRESULT SetConstant(const char*, const char*) override { return 1; }
    IKScConstant GetConstant(const char*) override { return IKScConstant(); }
    HRESULT RefreshPageFlags() override { return S_OK; }
    HRESULT ApplyConfigGroup(const std::string&) override { return S_OK; }
    void RequestStop() override {}
    HRESULT SetupFonts() override { return S_OK; }
    std::int32_t SceneFade(IKCDBNode*, std::uint32_t) override { return 0; }
    HRESULT EffectLine(IKCDBNode*, IKCDBNode*, bool) override { return S_OK; }
    std::int32_t UpdateContinualEffects(IKCDBNode*) override { return 0; }
    ref_ptr<KLibScEffect> MakeContinualEffect(IKCDBNode*) override { return {}; }
    ref_ptr<KLibSpriteBg> BlurBackground(std::int32_t, std::int32_t) override { return {}; }
    ref_ptr<KLibSpriteBg> CreateCgSprite(std::int32_t, bool, const char*) override { return {}; }
    // Hands the caller's own reference back untouched, so whatever out held before the call is
    // still there. The return type is a reference, so an empty temporary, as in the methods above,
    // would dangle here.
    ref_ptr<KLibSprite>& LoadStandDefs(ref_ptr<KLibSprite>& out, const char*, const char*, std::int32_t,
                                       std::int32_t) override {
        return out;
    }
    HRESULT CreatePlanes() override { return S_OK; }
    HRESULT RemovePlanes() override { return S_OK; }
    HRESULT SetDefaults() override { return S_OK; }
};
