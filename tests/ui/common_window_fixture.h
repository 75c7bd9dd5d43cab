// The common windows (popup menu, message box, yes/no question, notices)
// under the real root job, published as the engine publishes it, with the
// scripted mouse and keyboard published as the input services, a picture
// manager that hands out the pictures a test puts in it by name, the real
// font maker on the synthetic face with the common font set, and a scenario
// player whose configuration the test sets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "device/input.h"
#include "image/bg_mng.h"
#include "kernel/app_base.h"
#include "kernel/app_manager.h"
#include "kernel/logical_screen.h"
#include "kernel/service_ids.h"
#include "platform/fonts/font_service.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"
#include "tests/fixtures/stub_bg_mng.h"
#include "tests/ui/button_pictures.h"
#include "tests/ui/fake_sc_player.h"
#include "tests/ui/ui_frame_fixture.h"
#include "ui/common_window_support.h"
#include "scenario/scenario_player.h"

// Hands out the pictures stored under their names; others fail to load.
class NamedBgMng final : public StubBgMng {
public:
    HRESULT Load(const char* name, IKBg** out, std::int32_t) override {
        const auto found = pictures.find(name ? name : "");
        if (found == pictures.end() || !out) return E_FAIL;
        *out = found->second.Get();
        (*out)->AddRef();
        return S_OK;
    }
    std::map<std::string, ref_ptr<IKBg>> pictures;
};

// The keyboard service the windows find: the fixture's scripted actions,
// with "any pressed" answered from the actions 0 to 255.
class PublishedKeyboard final : public NullInput {
public:
    explicit PublishedKeyboard(ScriptedKeyboard& source) : m_source(source) {}
    std::uint32_t GetAction(std::uint32_t action) override { return m_source.GetAction(action); }
    bool IsAnyPressed() override {
        for (const auto& [action, state] : m_source.actions)
            if (action < 256 && (state & kActionPressed) != 0) return true;
        return false;
    }

private:
    ScriptedKeyboard& m_source;
};

// The application the modal waits run their frames through: each DoFrame
// runs the fixture's frame hook (after the quit check of every frame).
class HookedApp final : public KLibAppBase {
public:
    void DoFrame() override {
        KLibAppBase::DoFrame();
        if (hook) hook();
    }
    std::function<void()> hook;
};

class CommonWindowFixture : public UiFrameFixture {
protected:
    static constexpr std::int32_t kGlyphSize = 20;

    CommonWindowFixture() {
        platform::SetFontBackend(platform::FontBackend::Synthetic);
        IKInterfaceMng* mng = GetInterfaceMng();
        mng->RegisterInstance(IID_KLibRootJob, root.Get());
        mng->RegisterInstance(IID_IKInput, publishedKeyboard.Get());
        mng->RegisterInstance(IID_IKMouse, mouse.Get());
        mng->RegisterInstance(IID_IKBgMng, pictures.Get());
        mng->CreateInstance(CLSID_KLibFontMaker, maker.GetOutAddress());
        ref_ptr<IKFont> font;
        mng->CreateInstance(CLSID_KLibFont, font.GetOutAddress());
        if (font) font->Create(kGlyphSize, "Synthetic Gothic", 4);
        FontStyle style;
        style.flags = kFontText;
        style.textColor = style.textColor2 = 0xFFFFFFFF;
        if (maker) maker->SetFontSet(&FontSet_Common, font.Get(), &style);
        mng->RegisterInstance(IID_IKFontMakerForText, maker.Get());
        SetScenarioPlayerForTests(player.Get());
        SetLogicalScreenSizeForTesting(KLibSize{640, 480});
        app->hook = [this] { AppFrame(); };
    }
    ~CommonWindowFixture() override {
        ClearCurrentApp();
        root->Clear();
        SetScenarioPlayerForTests(nullptr);
        IKInterfaceMng* mng = GetInterfaceMng();
        for (const IID* iid : {&IID_IKFontMakerForText, &IID_IKBgMng, &IID_IKMouse, &IID_IKInput, &IID_KLibRootJob})
            mng->RegisterInstance(*iid, nullptr);
        platform::SetFontBackend(platform::FontBackend::System);
    }

    // Makes the hooked application current: the modal waits' frames then
    // run at appNow, appNow + appStep, ..., each after `beforeFrame`.
    void UseApp() { RegisterAppWithManager(app.Get()); }
    // The input a hook scripts stays until the next frame's poll, as the
    // devices keep it, so the waits see it after the frame too.
    void AppFrame() {
        mouse->leftBits = 0;
        mouse->moved = false;
        keyboard->actions.clear();
        if (beforeFrame) beforeFrame(appFrames);
        clock->SetTime(appNow);
        root->RunFrame();
        appNow += appStep;
        ++appFrames;
        if (appFrames > kAppFrameGuard) {
            ADD_FAILURE() << "the wait did not end";
            app->Quit(0);
        }
    }
    static constexpr std::int32_t kAppFrameGuard = 100000;

    void SetScreenEffect(const char* value) { player->config->SetString("view/screen_effect", value); }

    // The action's state for the next frame.
    void Press(std::uint32_t action, std::uint32_t state = kActionPressed | kActionTriggered | kActionHeld) {
        keyboard->actions[action] = state;
    }

    ref_ptr<PublishedKeyboard> publishedKeyboard = ref_ptr<PublishedKeyboard>::New(*keyboard);
    ref_ptr<HookedApp> app = ref_ptr<HookedApp>::New();
    std::function<void(std::int32_t)> beforeFrame;
    std::uint32_t appNow = 1000;
    std::uint32_t appStep = 16;
    std::int32_t appFrames = 0;
    ref_ptr<NamedBgMng> pictures = ref_ptr<NamedBgMng>::New();
    ref_ptr<IKFontMaker> maker;
    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
};

// A window picture of width x height: one pattern cell, "%text" and
// "%zoom" rectangles.
inline ref_ptr<IKBg> MakeWindowPicture(std::int32_t width, std::int32_t height, const KLibRect& text,
                                      const KLibRect& zoom) {
    ref_ptr<IKBg> picture = MakeStrip(width, height, 1);
    AddLayer(*picture, "%text", 0, text);
    AddLayer(*picture, "%zoom", 0, zoom);
    return picture;
}
