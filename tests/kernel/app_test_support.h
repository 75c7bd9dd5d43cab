// Fakes of the device, font and picture services for the application's
// tests, registered under the real class identifiers before the built-in
// classes (the first registration wins), and an interface manager that
// records what is created, published and withdrawn.
//
// The fake window drives a real platform window (SDL's dummy driver) and
// runs its hooks, so messages travel the real pump.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "device/display.h"
#include "device/input.h"
#include "device/menubar.h"
#include "device/mouse.h"
#include "device/sound.h"
#include "device/window.h"
#include "image/bg_mng.h"
#include "kernel/app.h"
#include "kernel/factory.h"
#include "kernel/frame_activity.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "platform/system/clock.h"
#include "platform/system/frame_timing.h"
#include "platform/message_boxes/message_box.h"
#include "platform/window/message_queue.h"
#include "platform/window/native_window.h"
#include "platform/window/window_testing.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"
#include "tests/fixtures/null_devices.h"
#include "tests/fixtures/null_font.h"
#include "tests/fixtures/stub_bg_mng.h"

namespace app_test {

using Log = std::vector<std::string>;

inline std::string IdName(const GUID& id) {
    static const std::vector<std::pair<GUID, const char*>> names = {
        {CLSID_KLibCounter, "Counter"},   {CLSID_KLibWindow, "Window"},     {CLSID_KLibBgMng, "BgMng"},
        {CLSID_KLibDisplayDx9, "Display"}, {CLSID_KLibInput, "Input"},     {CLSID_KLibMouse, "Mouse"},
        {CLSID_KLibPcmDevice, "PcmDevice"}, {CLSID_KLibMusicMng, "MusicMng"}, {CLSID_KLibSeMng, "SeMng"},
        {CLSID_KLibFontMaker, "FontMaker"}, {CLSID_KLibFont, "Font"},       {CLSID_KLibRootJob, "RootJobClass"},
        {IID_IKCounter, "clock"},          {IID_IKWindow, "window"},         {IID_IKBgMng, "bgmng"},
        {IID_IKDisplay, "display"},        {IID_KLibRootJob, "rootjob"},     {IID_IKInput, "keyboard"},
        {IID_IKMouse, "mouse"},            {IID_IKPcmDevice, "pcm"},         {IID_IKMusicMng, "music"},
        {IID_IKSeMng, "se"},               {IID_IKFontMaker, "fontmaker2"},  {IID_IKFontMakerForText, "fontmaker1"},
        {IID_IKAppManager, "appmanager"},  {IID_FrameClock, "frameclock"},   {IID_UnpublishedService, "unpublished"},
    };
    for (const auto& [guid, name] : names)
        if (guid == id) return name;
    return "?";
}

// What the fakes were told and what they answer; one per test.
struct World {
    Log calls;         // calls on the fakes, in order
    Log registry;      // create:/publish:/withdraw: through the interface manager
    HRESULT display3DResult = S_OK;   // Init with kind 1 or 2
    HRESULT displayGdiResult = S_OK;  // Init with any other kind
    bool fullScreen = false;
    std::int32_t bitsPerPixel = 32;
    // The window's client size (negative: the window answers E_FAIL) and
    // the display's logical screen size (0: not answered).
    std::int32_t clientWidth = -1;
    std::int32_t clientHeight = -1;
    std::int32_t logicalWidth = 0;
    std::int32_t logicalHeight = 0;
    std::int32_t modeChangePending = 0;
    KLibMenubar* menubar = nullptr;
    std::vector<std::uint32_t> armedIntervals;
    std::vector<std::uint32_t> sleeps;
    std::uint32_t tick = 100000;
    // What the fake frame timer does with the event it is given: Pumped holds
    // it until a thread timer's WM_TIMER, which comes once every waiting
    // message was served (as if the interval passed while the wait pumped);
    // Immediate sets it at once (the wait then never pumps); Manual holds it
    // for the test.
    enum class TimerMode { Pumped, Immediate, Manual };
    TimerMode timerMode = TimerMode::Pumped;
    std::shared_ptr<platform::Event> heldEvent;
    // Runs inside the display's frame, as the job tree's work would.
    std::function<void()> onDisplayFrame;
    std::vector<std::pair<GUID, FontStyle>> fontSets;
    // What reached the window's procedure: message, wParam, handled by a hook.
    struct Dispatched {
        UINT message;
        std::uintptr_t wParam;
        bool handled;
    };
    std::vector<Dispatched> dispatched;

    bool WasDispatched(UINT message, std::uintptr_t wParam) const {
        for (const Dispatched& entry : dispatched)
            if (entry.message == message && entry.wParam == wParam) return true;
        return false;
    }
    // Whether a hook handled the last such message; false when none came.
    bool Handled(UINT message) const {
        for (auto it = dispatched.rbegin(); it != dispatched.rend(); ++it)
            if (it->message == message) return it->handled;
        return false;
    }
};

inline World* g_world = nullptr;

inline void Call(const std::string& entry) {
    if (g_world) g_world->calls.push_back(entry);
}

inline std::string Bool(bool value) { return value ? "1" : "0"; }

class FakeWindow final : public NullWindow {
public:
    ~FakeWindow() override {
        m_hooks.clear();
        if (platform::IsWindow(m_handle)) platform::DestroyWindow(m_handle);
    }
    HRESULT Create(const char* title, DWORD style, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height, void* parent, void* menu, void* instance, const char* className) override {
        Call("window.Create(" + std::string(title) + "," + std::to_string(style) + "," + std::to_string(x) + "," +
             std::to_string(y) + "," + std::to_string(width) + "," + std::to_string(height) + "," +
             Bool(parent || menu || instance) + "," + className + ")");
        m_handle = platform::CreateNativeWindow(title, style, x, y, width, height,
                                                [this](void* window, UINT message, std::uintptr_t w, std::intptr_t l) {
                                                    return Dispatch(window, message, w, l);
                                                });
        return S_OK;
    }
    void* GetHandle() override { return m_handle; }
    HRESULT AddHook(IKWindowHook* hook) override {
        Call("window.AddHook");
        std::erase_if(m_hooks, [hook](const ref_ptr<IKWindowHook>& held) { return held.Get() == hook; });
        ref_ptr<IKWindowHook> held;
        held.ResetCom(hook);
        m_hooks.insert(m_hooks.begin(), held);
        return S_OK;
    }
    HRESULT RemoveHook(IKWindowHook* hook) override {
        Call("window.RemoveHook");
        std::erase_if(m_hooks, [hook](const ref_ptr<IKWindowHook>& held) { return held.Get() == hook; });
        return S_OK;
    }
    KLibMenubar* GetMenubar() override { return g_world ? g_world->menubar : nullptr; }
    HRESULT GetClientSize(std::int32_t* width, std::int32_t* height) override {
        if (!g_world || g_world->clientWidth < 0 || g_world->clientHeight < 0) return E_FAIL;
        if (width) *width = g_world->clientWidth;
        if (height) *height = g_world->clientHeight;
        return S_OK;
    }
    std::size_t HookCount() const { return m_hooks.size(); }

private:
    std::intptr_t Dispatch(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam) {
        const std::vector<ref_ptr<IKWindowHook>> hooks = m_hooks;
        for (const ref_ptr<IKWindowHook>& hook : hooks) {
            KLibWindowCallbackInfo info;
            const std::intptr_t result = hook->Invoke(window, message, wParam, lParam, info);
            if (info.handled) {
                if (g_world) g_world->dispatched.push_back({message, wParam, true});
                return result;
            }
        }
        if (g_world) g_world->dispatched.push_back({message, wParam, false});
        return platform::DefWindowProc(window, message, wParam, lParam);
    }

    void* m_handle = nullptr;
    std::vector<ref_ptr<IKWindowHook>> m_hooks;
};

class FakeDisplay final : public NullDisplay {
public:
    HRESULT Init(IKWindow* window, std::int32_t width, std::int32_t height, std::int32_t bits, bool fullScreen,
                 std::int32_t frameWidth, std::int32_t frameHeight, std::int32_t frameBits, std::int32_t windowWidth,
                 std::int32_t windowHeight, std::int32_t kind) override {
        Call("display.Init(" + Bool(window) + "," + std::to_string(width) + "," + std::to_string(height) + "," +
             std::to_string(bits) + "," + Bool(fullScreen) + "," + std::to_string(frameWidth) + "," +
             std::to_string(frameHeight) + "," + std::to_string(frameBits) + "," + std::to_string(windowWidth) + "," +
             std::to_string(windowHeight) + "," + std::to_string(kind) + ")");
        if (!m_root.IsValid()) m_root = ref_ptr<KLibRootJob>::New();
        if (!g_world) return S_OK;
        return (kind == 1 || kind == 2) ? g_world->display3DResult : g_world->displayGdiResult;
    }
    HRESULT Shutdown() override {
        Call("display.Shutdown");
        return S_OK;
    }
    HRESULT SetMode(std::int32_t width, std::int32_t height, std::int32_t bits, bool fullScreen) override {
        Call("display.SetMode(" + std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(bits) +
             "," + Bool(fullScreen) + ")");
        return S_OK;
    }
    HRESULT GetMode(std::int32_t* width, std::int32_t* height, std::int32_t* bits, bool* fullScreen) override {
        if (width) *width = 1920;
        if (height) *height = 1080;
        if (bits) *bits = g_world ? g_world->bitsPerPixel : 32;
        if (fullScreen) *fullScreen = g_world && g_world->fullScreen;
        return S_OK;
    }
    HRESULT Frame(bool runJobs) override {
        Call("display.Frame(" + Bool(runJobs) + ")");
        if (g_world && g_world->onDisplayFrame) g_world->onDisplayFrame();
        return S_OK;
    }
    KLibRootJob* GetRootJob() override { return m_root.Get(); }
    HRESULT SetViewRect(const KLibRect* rect) override {
        if (!rect) return S_OK;
        Call("display.SetViewRect(" + std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
             std::to_string(rect->right) + "," + std::to_string(rect->bottom) + ")");
        return S_OK;
    }
    HRESULT GetMetric(std::int32_t index, std::int32_t* out, std::int32_t) override {
        if (!out) return E_FAIL;
        if (g_world && g_world->logicalWidth > 0 && (index == kDisplayMetricWidth || index == kDisplayMetricHeight)) {
            *out = index == kDisplayMetricWidth ? g_world->logicalWidth : g_world->logicalHeight;
            return S_OK;
        }
        if (index != kDisplayMetricModeChangePending) return S_FALSE;
        *out = g_world ? g_world->modeChangePending : 0;
        return S_OK;
    }

private:
    ref_ptr<KLibRootJob> m_root;
};

class FakeInput final : public NullInput {
public:
    HRESULT SetWindow(IKWindow* window) override {
        Call("input.SetWindow(" + Bool(window) + ")");
        return S_OK;
    }
    void Suppress() override { Call("input.Suppress"); }
    void Poll(bool active) override { Call("input.Poll(" + Bool(active) + ")"); }
};

class FakeMouse final : public NullMouse {
public:
    HRESULT SetWindow(IKWindow* window) override {
        Call("mouse.SetWindow(" + Bool(window) + ")");
        return S_OK;
    }
    void Update(bool active) override { Call("mouse.Update(" + Bool(active) + ")"); }
    bool SetTouchSupport(bool enabled) override {
        Call("mouse.SetTouchSupport(" + Bool(enabled) + ")");
        return enabled;
    }
};

class FakePcmDevice final : public NullPcmDevice {
public:
    HRESULT Init(IKWindow* window) override {
        Call("pcm.Init(" + Bool(window) + ")");
        return S_OK;
    }
    void ServeWithFrame(std::uint32_t) override { Call("pcm.ServeWithFrame"); }
};

class FakeMusicMng final : public NullMusicMng {
public:
    HRESULT SetDevice(IKPcmDevice* device) override {
        Call("music.SetDevice(" + Bool(device) + ")");
        return S_OK;
    }
    void Update() override { Call("music.Update"); }
};

class FakeSeMng final : public NullSeMng {
public:
    HRESULT SetDevice(IKPcmDevice* device) override {
        Call("se.SetDevice(" + Bool(device) + ")");
        return S_OK;
    }
    void Update() override { Call("se.Update"); }
};

// Created and published by the application; nothing is loaded through it.
class FakeBgMng final : public StubBgMng {};

class FakeFont final : public NullFont {
public:
    HRESULT Create(std::int32_t size, const char* face, std::int32_t factor) override {
        Call("font.Create(" + std::to_string(size) + "," + std::string(face ? face : "(null)") + "," +
             std::to_string(factor) + ")");
        return S_OK;
    }
};

class FakeFontMaker final : public KLibCounted<IKFontMaker> {
public:
    HRESULT SetFontSet(const GUID* set, IKFont* font, const FontStyle* style) override {
        Call("fontmaker.SetFontSet(" + Bool(font) + ")");
        if (g_world && set && style) g_world->fontSets.emplace_back(*set, *style);
        return S_OK;
    }
    HRESULT RemoveFontSet(const GUID*) override { return S_OK; }
    HRESULT GetFontSet(const GUID*, IKFont**, FontStyle*) override { return E_FAIL; }
    HRESULT ClearCache() override { return S_OK; }
    HRESULT SetCacheLimit(std::uint32_t) override { return S_OK; }
    std::uint32_t GetCacheLimit() override { return 0; }
    HRESULT RenderChar(std::uint16_t, IKFont*, const FontStyle*, IKBg**, KLibRect*, KLibGlyphInfo*) override {
        return E_FAIL;
    }
    HRESULT GetFont(std::uint16_t, const GUID*, IKBg**, KLibRect*, KLibGlyphInfo*) override { return E_FAIL; }
    HRESULT DrawChar(IKBg*, const FontStyle*, IKBg**, KLibRect*) override { return E_FAIL; }
    IKCDBNode* GetFontList() override { return nullptr; }
    HRESULT GetCharRect(const KLibSize*, const FontStyle*, KLibRect*) override { return E_FAIL; }
};

class FakeMenubar final : public KLibMenubar {
public:
    void Attach(IKWindow*) override {}
    bool Show(bool show, void* window) override {
        Call("menubar.Show(" + Bool(show) + "," + Bool(window) + ")");
        return true;
    }
};

// Forwards to a real manager and records creation and publication.
class RecordingInterfaceMng final : public KLibCounted<IKInterfaceMng> {
public:
    explicit RecordingInterfaceMng(KLibInterfaceMngClass* inner) : m_inner(inner) { m_inner->AddRef(); }
    ~RecordingInterfaceMng() override {
        // The inner manager's teardown may still reach the process-wide one.
        m_inner->Release();
    }
    HRESULT RegisterFactory(const CLSID& clsid, IKFactory* factory) override {
        return m_inner->RegisterFactory(clsid, factory);
    }
    HRESULT CreateInstance(const CLSID& clsid, void** out) override {
        const HRESULT result = m_inner->CreateInstance(clsid, out);
        Record("create:" + IdName(clsid) + (SUCCEEDED(result) ? "" : "(failed)"));
        return result;
    }
    IKFactory* GetFactory(const CLSID& clsid) override { return m_inner->GetFactory(clsid); }
    HRESULT LoadModule(const char* path) override { return m_inner->LoadModule(path); }
    HRESULT RegisterInstance(const IID& iid, IUnknown* object) override {
        Record((object ? "publish:" : "withdraw:") + IdName(iid));
        return m_inner->RegisterInstance(iid, object);
    }
    HRESULT QueryInstance(const IID& iid, void** out) override { return m_inner->QueryInstance(iid, out); }
    void* Alloc(std::size_t size) override { return m_inner->Alloc(size); }
    void Free(void* memory) override { m_inner->Free(memory); }
    IKIfDebug* GetIfDebug() override { return m_inner->GetIfDebug(); }

private:
    // Objects are made on worker threads too (a page's glyph pictures, list
    // items' pictures), as the manager it stands for allows.
    void Record(const std::string& entry) {
        std::lock_guard lock(m_recordMutex);
        if (g_world) g_world->registry.push_back(entry);
    }

    KLibInterfaceMngClass* m_inner;
    std::mutex m_recordMutex;
};

// Names parameterised tests after their case's name field.
struct ByName {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        return info.param.name;
    }
};

enum class Fake { Window, BgMng, Display, Input, Mouse, PcmDevice, MusicMng, SeMng, FontMaker, Font };

// A fresh interface manager per test with the fakes registered first, and the
// timer, sleep and tick clock replaced. Tests call Start (optionally without
// some fakes: those classes are then blocked, as if they did not exist; or
// with some real: their fakes are not registered, so the built-in class is
// made).
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_world = &world;
        // What earlier tests' frames noted must not pace this test's first frame.
        frame_activity::Take();
        platform::ClearRecordedMessageBoxes();
        platform::ResetMessageQueueForTesting();
        platform::SetTickSourceForTesting([this] { return world.tick; });
        platform::SetSleepHookForTesting([this](std::uint32_t ms) { world.sleeps.push_back(ms); });
        platform::SetOneShotTimerHookForTesting([this](std::uint32_t ms, std::shared_ptr<platform::Event> event) {
            world.armedIntervals.push_back(ms);
            if (world.timerMode == World::TimerMode::Immediate)
                event->Set();
            else
                world.heldEvent = std::move(event);
            return true;
        });
    }

    static void ReleaseHeldEvent(void*, UINT, std::uintptr_t, std::uint32_t) {
        if (!g_world || g_world->timerMode != World::TimerMode::Pumped || !g_world->heldEvent) return;
        std::shared_ptr<platform::Event> event = std::move(g_world->heldEvent);
        event->Set();
    }

    void TearDown() override {
        if (m_started) ReleaseInterfaceMng();
        platform::SetTickSourceForTesting(nullptr);
        platform::SetSleepHookForTesting(nullptr);
        platform::SetOneShotTimerHookForTesting(nullptr);
        platform::SetMessageBoxBackend(nullptr);
        platform::ResetMessageQueueForTesting();
        g_world = nullptr;
    }

    // registerFirst runs once the fakes are registered and before the built-in
    // classes, so what it registers stands in for a built-in class.
    void Start(const std::set<Fake>& missing = {}, const std::set<Fake>& real = {},
               const std::function<void()>& registerFirst = {}) {
        auto* inner = new KLibInterfaceMngClass;
        inner->AddRef();
        auto* recording = new RecordingInterfaceMng(inner);
        recording->AddRef();
        inner->Release();
        ASSERT_EQ(SetInterfaceMng(recording), S_OK);
        m_started = true;
        Register<FakeWindow>(CLSID_KLibWindow, Fake::Window, missing, real);
        Register<FakeBgMng>(CLSID_KLibBgMng, Fake::BgMng, missing, real);
        Register<FakeDisplay>(CLSID_KLibDisplayDx9, Fake::Display, missing, real);
        Register<FakeInput>(CLSID_KLibInput, Fake::Input, missing, real);
        Register<FakeMouse>(CLSID_KLibMouse, Fake::Mouse, missing, real);
        Register<FakePcmDevice>(CLSID_KLibPcmDevice, Fake::PcmDevice, missing, real);
        Register<FakeMusicMng>(CLSID_KLibMusicMng, Fake::MusicMng, missing, real);
        Register<FakeSeMng>(CLSID_KLibSeMng, Fake::SeMng, missing, real);
        Register<FakeFontMaker>(CLSID_KLibFontMaker, Fake::FontMaker, missing, real);
        Register<FakeFont>(CLSID_KLibFont, Fake::Font, missing, real);
        if (registerFirst) registerFirst();
        // The built-in classes come after the fakes, so the fakes stay.
        inner->SetUp();
        platform::SetTimer(nullptr, 0, 10, &ReleaseHeldEvent);
    }

    // Before a test starts the engine again as the game's next start (a new
    // process): the interface manager with every service goes, and the
    // message queue and the pointer start afresh. Start follows.
    void EndProcessServices() {
        ReleaseInterfaceMng();
        m_started = false;
        platform::ResetMessageQueueForTesting();
        platform::ResetPointerForTesting();
    }

    template <class T>
    static ref_ptr<T> Published(const IID& iid) {
        ref_ptr<T> object;
        if (FAILED(GetInterfaceMng()->QueryInstance(iid, object.GetOutAddress()))) object.Reset();
        return object;
    }

    World world;

private:
    template <class T>
    static void Register(const CLSID& clsid, Fake which, const std::set<Fake>& missing, const std::set<Fake>& real) {
        if (real.contains(which)) return;
        ref_ptr<IKFactory> factory;
        // A null factory blocks the class, also once a real one is built in.
        if (!missing.contains(which)) factory.ResetCom(new KLibFactory<T>);
        GetInterfaceMng()->RegisterFactory(clsid, factory.Get());
    }

    bool m_started = false;
};

}  // namespace app_test
